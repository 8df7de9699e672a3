#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

namespace quillet::bridge {

// Sends one JSON message to the document-side channel with the given id. Implementations
// deliver messages of one channel in the order of the calls and may be called from any thread.
using ChannelSink = std::function<void(std::uint64_t channelId, const nlohmann::json& message)>;

// The host's end of a channel the document passed as a command argument.
class Channel {
 public:
  Channel(std::uint64_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}

  /// Sends a message; messages arrive in the order sent.
  void send(const nlohmann::json& message) const { sink_(id_, message); }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  ChannelSink sink_;
};

}  // namespace quillet::bridge
