#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"

namespace quillet::bridge {

// A missing or mistyped argument; its text names the command and the argument.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed access to a call's JSON arguments by wire name. Every accessor throws ArgumentError,
// which the dispatcher turns into the call's rejection before the command has done anything.
class Arguments {
 public:
  /// Keeps a copy of `args`, which must be a JSON object (else ArgumentError).
  Arguments(std::string command, const nlohmann::json& args, ChannelSink channels = {});

  /// A required text argument.
  std::string string(std::string_view key) const;
  /// An optional text argument; null counts as absent.
  std::optional<std::string> optionalString(std::string_view key) const;
  /// An optional boolean argument; null counts as absent.
  std::optional<bool> optionalBool(std::string_view key) const;
  /// An optional non-negative integer; null counts as absent.
  std::optional<std::uint64_t> optionalUnsigned(std::string_view key) const;
  /// A required non-negative integer (used for handles).
  std::uint64_t unsignedInteger(std::string_view key) const;
  /// A required channel the document created and passed as this argument.
  Channel channel(std::string_view key) const;
  /// The raw value, or null when absent.
  const nlohmann::json& raw(std::string_view key) const;

 private:
  [[noreturn]] void fail(std::string_view key, std::string_view problem) const;
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& require(std::string_view key) const;

  std::string command_;
  nlohmann::json args_;
  ChannelSink channels_;
};

/// The JSON type name used in argument error texts ("a string", "a number", ...).
std::string describeJsonType(const nlohmann::json& value);

}  // namespace quillet::bridge
