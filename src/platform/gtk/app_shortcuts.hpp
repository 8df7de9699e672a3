#pragma once

#include <gtk/gtk.h>

#include "config/host_config.hpp"

namespace quillet::platform::gtk {

/// Gives `window` the application menu's actions as keyboard shortcuts: Ctrl+Q quits,
/// Ctrl+W closes the window, Ctrl+M minimises it, F11 toggles full screen and F1 shows the
/// About box. `config` must outlive the window.
void installAppShortcuts(GtkWindow* window, const config::HostConfig& config);

/// Gives a dialog of `mainWindow` the shortcuts that end the application (Ctrl+Q, Ctrl+W), so
/// that an open dialog, which has the focus and the modal grab, never keeps the user from
/// quitting. The dialog must not outlive `mainWindow` (destroy-with-parent).
void installDialogShortcuts(GtkWindow* dialog, GtkWindow* mainWindow);

}  // namespace quillet::platform::gtk
