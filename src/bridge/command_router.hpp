#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/answer.hpp"
#include "bridge/arguments.hpp"
#include "bridge/channel.hpp"
#include "bridge/permission_set.hpp"

namespace quillet::bridge {

// Who sent a call: the label of the sending window and whether its document has the host's
// own origin. The platform layer fills this in from the web view, never from the payload.
struct Caller {
  std::string windowLabel;
  bool ownOrigin = false;
};

// One call as a command handler sees it. The handler answers through `responder`, at once or
// later from any thread (moving the responder, or the whole request, to where it finishes).
// An exception the handler throws while it still holds the responder rejects the call with
// the exception's text; argument errors from `args` work that way.
struct CommandRequest {
  std::string name;
  Arguments args;
  Caller caller;
  Responder responder;
};

using CommandHandler = std::function<void(CommandRequest&)>;

// Sends a channel message to the document of the window with the given label.
using WindowChannelSink = std::function<void(
    const std::string& windowLabel, std::uint64_t channelId, const nlohmann::json& message)>;

// Checks each call against the permission set and routes it to the service that registered
// the command.
class CommandRouter {
 public:
  CommandRouter(PermissionSet permissions, WindowChannelSink channels);

  /// Registers the handler of `name`; a second registration of the same name is a
  /// programming error and throws std::logic_error.
  void add(std::string name, CommandHandler handler);

  /// Runs one call and guarantees it is answered exactly once (unless the handler keeps its
  /// responder to answer later). `payload` is the document's message text:
  /// {"cmd": name, "args": {...}}.
  void dispatch(std::string_view payload, const Caller& caller, Responder responder) const;

  /// As dispatch, with the name and arguments already parsed.
  void dispatch(const std::string& name, const nlohmann::json& args, const Caller& caller,
                Responder responder) const;

 private:
  PermissionSet permissions_;
  WindowChannelSink channels_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace quillet::bridge
