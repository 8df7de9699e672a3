#include "bridge/command_router.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

namespace quillet::bridge {

CommandRouter::CommandRouter(PermissionSet permissions, WindowChannelSink channels)
    : permissions_(std::move(permissions)), channels_(std::move(channels)) {}

void CommandRouter::add(std::string name, CommandHandler handler) {
  const auto [_, inserted] = handlers_.emplace(name, std::move(handler));
  if (!inserted) throw std::logic_error("command registered twice: " + name);
}

void CommandRouter::dispatch(std::string_view payload, const Caller& caller,
                             Responder responder) const {
  const auto message = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  const auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (!message.is_object() || cmd == message.end() || !cmd->is_string()) {
    responder.reject("invalid command call: expected {\"cmd\": name, \"args\": object}");
    return;
  }
  const auto args = message.find("args");
  const nlohmann::json noArgs = nlohmann::json::object();
  dispatch(cmd->get<std::string>(), args == message.end() ? noArgs : *args, caller,
           std::move(responder));
}

void CommandRouter::dispatch(const std::string& name, const nlohmann::json& args,
                             const Caller& caller, Responder responder) const {
  if (!permissions_.allows(name, caller.windowLabel, caller.ownOrigin)) {
    responder.reject("Command " + name + " not allowed by ACL");
    return;
  }
  const auto handler = handlers_.find(name);
  if (handler == handlers_.end()) {
    responder.reject("Command " + name + " not found");
    return;
  }
  ChannelSink channels = [sink = channels_, label = caller.windowLabel](
                             std::uint64_t id, const nlohmann::json& message) {
    sink(label, id, message);
  };
  std::optional<Arguments> arguments;
  try {
    arguments.emplace(name, args, std::move(channels));
  } catch (const ArgumentError& error) {
    responder.reject(error.what());
    return;
  }
  CommandRequest request{name, std::move(*arguments), caller, std::move(responder)};
  try {
    handler->second(request);
  } catch (const std::exception& error) {
    // A no-op when the handler already answered or handed the responder on.
    request.responder.reject(error.what());
  }
}

}  // namespace quillet::bridge
