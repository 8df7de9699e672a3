/*
 * Gives a command handler checked, typed reads of a call's JSON arguments. The constructor refuses
 * anything but an object; after that, lookups go through find, which treats null and absent alike,
 * or through require, which turns that case into an error. A value of the wrong type ends in fail,
 * so the text names both the command and the key. raw leaves type checks to its caller.
 */
#include "bridge/arguments.hpp"

#include <utility>

namespace quillet::bridge {
namespace {

// The document serialises a channel object as {"__channel": id}.
constexpr std::string_view kChannelKey = "__channel";

// raw returns a reference, so the null it gives for an absent key has to outlive the call.
const nlohmann::json& nullJson() {
  static const nlohmann::json value;
  return value;
}

}  // namespace

std::string describeJsonType(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

Arguments::Arguments(std::string command, const nlohmann::json& args, ChannelSink channels)
    : command_(std::move(command)), args_(args), channels_(std::move(channels)) {
  // A null is refused as well, so a command without arguments still needs an empty object.
  if (!args_.is_object()) {
    throw ArgumentError("invalid args for command `" + command_ + "`: expected an object, got " +
                        describeJsonType(args_));
  }
}

void Arguments::fail(std::string_view key, std::string_view problem) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: " + std::string(problem));
}

const nlohmann::json* Arguments::find(std::string_view key) const {
  const auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return nullptr;
  return &*found;
}

const nlohmann::json& Arguments::require(std::string_view key) const {
  const auto* value = find(key);
  if (!value) fail(key, "missing required key");
  return *value;
}

const nlohmann::json& Arguments::raw(std::string_view key) const {
  const auto* value = find(key);
  return value ? *value : nullJson();
}

std::string Arguments::string(std::string_view key) const {
  const auto& value = require(key);
  if (!value.is_string()) fail(key, "expected a string, got " + describeJsonType(value));
  return value.get<std::string>();
}

std::optional<std::string> Arguments::optionalString(std::string_view key) const {
  // Only an absent or null value gives nullopt; one of another type still throws from string.
  if (!find(key)) return std::nullopt;
  return string(key);
}

std::optional<bool> Arguments::optionalBool(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) fail(key, "expected a boolean, got " + describeJsonType(*value));
  return value->get<bool>();
}

std::uint64_t Arguments::unsignedInteger(std::string_view key) const {
  const auto& value = require(key);
  // The parser stores non-negative integers as unsigned, but JSON built from a C++ int is signed,
  // so both kinds are accepted. -1 and 5.0 are refused.
  if (!value.is_number_unsigned() &&
      !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    fail(key, "expected a non-negative integer, got " + describeJsonType(value));
  }
  return value.get<std::uint64_t>();
}

std::optional<std::uint64_t> Arguments::optionalUnsigned(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return unsignedInteger(key);
}

Channel Arguments::channel(std::string_view key) const {
  const auto& value = require(key);
  const auto id = value.is_object() ? value.find(kChannelKey) : value.end();
  // The is_object test comes first because id is otherwise an end iterator that must not be
  // dereferenced. An empty channels_ is refused here too, since Channel::send would call an empty
  // function.
  if (!value.is_object() || id == value.end() || !id->is_number_unsigned() || !channels_) {
    fail(key, "expected a channel, got " + describeJsonType(value));
  }
  return Channel(id->get<std::uint64_t>(), channels_);
}

}  // namespace quillet::bridge
