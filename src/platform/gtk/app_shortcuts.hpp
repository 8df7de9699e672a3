#pragma once

#include <gtk/gtk.h>

#include "config/host_config.hpp"

namespace quillet::platform::gtk {

/// Gives `window` the application menu's actions as keyboard shortcuts: Ctrl+Q quits,
/// Ctrl+W closes the window, Ctrl+M minimises it, F11 toggles full screen and F1 shows the
/// About box. `config` must outlive the window.
void installAppShortcuts(GtkWindow* window, const config::HostConfig& config);

}  // namespace quillet::platform::gtk
