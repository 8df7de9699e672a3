#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP/1.1 server on a free loopback port that answers each request with the bytes its
// script gives for the request head, then closes the connection. The script may answer
// anything, interim answers and malformed ones included, which a real server library would
// not let a test send.
namespace quillet::transport::test_support {

class ScriptedHttpServer {
 public:
  // The bytes to answer with, given the request's head (request line and header lines).
  using Script = std::function<std::string(const std::string& requestHead)>;

  explicit ScriptedHttpServer(Script script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  /// Every request head received so far.
  std::vector<std::string> requests() const;

 private:
  void serve();

  Script script_;
  std::atomic<bool> stopping_ = false;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quillet::transport::test_support
