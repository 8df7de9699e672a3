#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "transport/response_channel.hpp"

// The network side of the chat transport: libcurl driven by one multi handle on a worker
// thread. Each request's answer goes out through its ResponseChannel; a body cut off before
// its end (by length or between chunks) ends in a failure frame, never in an end frame.
// Redirects are followed as fetch follows them; each hop's proxy comes from the platform.
namespace quillet::transport {

// One request as it goes out: headers exactly as given, the body as given.
struct OutgoingRequest {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The proxy for a target: a proxy URL, empty for a direct connection, or why there is none.
struct ProxyChoice {
  std::string proxy;
  std::string failure;
};

// Finds the proxy for `url`; runs on the dispatch thread and answers there, at once or later.
using ProxyLookup =
    std::function<void(const std::string& url, std::function<void(ProxyChoice)> answer)>;

class TransferEngine : public std::enable_shared_from_this<TransferEngine> {
 public:
  /// Starts the worker. `dispatch` reaches the thread that calls this engine, where `lookup`
  /// runs.
  static std::shared_ptr<TransferEngine> create(Dispatch dispatch, ProxyLookup lookup);
  /// Stops every transfer, closing its connection, and ends the worker.
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  /// Sends `request`, answering on `channel`; the id names the request to the other calls and
  /// in its head frame.
  std::uint64_t start(OutgoingRequest request, std::shared_ptr<ResponseChannel> channel);
  /// Drops the request at once, before or after its head, and closes its connection. Abandon
  /// the channel first, so that a hop still waiting for its proxy is not started.
  void cancel(std::uint64_t id);
  /// Lets a request whose channel refused bytes read from the server again.
  void resume(std::uint64_t id);

 private:
  struct Worker;
  TransferEngine(Dispatch dispatch, ProxyLookup lookup);

  // Looks up the proxy for a hop and hands the hop to the worker.
  void startHop(std::uint64_t id, std::string url);

  Dispatch dispatch_;
  ProxyLookup lookup_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace quillet::transport
