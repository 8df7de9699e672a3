/*
 * Takes a call from message text to its handler and answers refusals on the way through the
 * responder. The text overload only parses and then hands over to the other, so both kinds of call
 * pass the same checks in order: permission, handler lookup, nesting, argument object. handlers_
 * is read without a lock, so add must not run while another thread dispatches.
 */
#include "bridge/command_router.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

#include "bridge/call_text.hpp"

namespace quillet::bridge {

CommandRouter::CommandRouter(PermissionSet permissions, WindowChannelSink channels)
    : permissions_(std::move(permissions)), channels_(std::move(channels)) {}

void CommandRouter::add(std::string name, CommandHandler handler) {
  // emplace leaves the first handler in place. name is copied, not moved, because the error text
  // still needs it.
  const auto [_, inserted] = handlers_.emplace(name, std::move(handler));
  if (!inserted) throw std::logic_error("command registered twice: " + name);
}

void CommandRouter::dispatch(std::string_view payload, const Caller& caller,
                             Responder responder) const {
  auto call = readCallText(payload);
  if (const auto* refusal = std::get_if<CallTextError>(&call)) {
    responder.reject(refusal->message);
    return;
  }
  const auto& [name, args] = std::get<CallText>(call);
  dispatch(name, args, caller, std::move(responder));
}

void CommandRouter::dispatch(const std::string& name, const nlohmann::json& args,
                             const Caller& caller, Responder responder) const {
  // Checked before the lookup, so a document without permission gets the same answer whether or
  // not the command exists.
  if (!permissions_.allows(name, caller.windowLabel, caller.ownOrigin)) {
    responder.reject("Command " + name + " not allowed by ACL");
    return;
  }
  const auto handler = handlers_.find(name);
  if (handler == handlers_.end()) {
    responder.reject("Command " + name + " not found");
    return;
  }
  // Captures copies, since a handler may keep a channel after dispatch has returned and caller is
  // gone.
  ChannelSink channels = [sink = channels_, label = caller.windowLabel](
                             std::uint64_t id, const nlohmann::json& message) {
    sink(label, id, message);
  };
  // Arguments copies its JSON, recursively: nothing past the bound gets that far.
  if (auto refusal = tooDeeplyNestedArgument(name, args)) {
    responder.reject(std::move(*refusal));
    return;
  }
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
