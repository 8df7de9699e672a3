/*
 * Runs a small server on one background thread. The constructor binds a loopback socket and starts
 * the thread, which takes connections one at a time: it reads a request head, records it, sends
 * what the script returns and closes. The recorded heads are shared with the test's thread under a
 * mutex, and an atomic flag ends the loop.
 */
#include "scripted_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillet::transport::test_support {
namespace {

// Bounds how long an idle loop takes to notice that the destructor has set `stopping_`.
constexpr int kPollMs = 50;

// Reads until the blank line that ends a request head (the tests send no bodies they read).
std::string readHead(int connection) {
  std::string head;
  char buffer[4096];
  // Searches the whole head again, because the blank line may be split between two reads.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // The last header line loses its line end here too; if the peer closed early, `npos` keeps
  // everything received.
  return head.substr(0, head.find("\r\n\r\n"));
}

void sendAll(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has hung up into an error return instead of a SIGPIPE that
    // would end the test program.
    const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the test server could not listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // Must precede the join, which would otherwise wait for a loop that never ends; the socket is
  // closed last because that loop polls it.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::string ScriptedHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedHttpServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

void ScriptedHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMs) < 0 || (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      return;
    }
    if (!(waiting.revents & POLLIN)) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    const std::string head = readHead(connection);
    {
      std::lock_guard guard(mutex_);
      // Recorded before the answer goes out, so a client that has its answer also finds its
      // request in `requests()`.
      requests_.push_back(head);
    }
    sendAll(connection, script_(head));
    close(connection);
  }
}

}  // namespace quillet::transport::test_support
