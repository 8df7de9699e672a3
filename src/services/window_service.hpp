#pragma once

#include "bridge/command_router.hpp"
#include "services/window_finder.hpp"

namespace quillet::services {

/// Registers the window commands `window.close`, `window.minimize`, `window.maximize`,
/// `window.toggleMaximize` and `window.startDrag`, each on the window named by `label`, else
/// the calling window. Each is carried out from the main loop, after the call that asked for
/// it has returned, and answers null once the window has been told.
void registerWindowService(bridge::CommandRouter& router, WindowFinder findWindow);

}  // namespace quillet::services
