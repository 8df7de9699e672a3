#pragma once

#include <string>
#include <string_view>

#include "bridge/arguments.hpp"
#include "bridge/command_router.hpp"
#include "platform/desktop.hpp"
#include "services/window_finder.hpp"

namespace quillet::services {

/// The question a `dialog.ask` call describes: its title (else `defaultTitle`), message, kind
/// (from `type_`, letter case ignored) and buttons. Throws ArgumentError on bad arguments.
platform::Question readQuestion(const bridge::Arguments& args, std::string_view defaultTitle);

/// Registers `dialog.ask`: shows the question attached to the calling window and answers true
/// when the confirm button is pressed, false for any other answer. The main loop keeps running
/// while the question is open.
void registerDialogService(bridge::CommandRouter& router, WindowFinder findWindow,
                           std::string defaultTitle);

}  // namespace quillet::services
