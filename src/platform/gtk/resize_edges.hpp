#pragma once

#include <gtk/gtk.h>

namespace quillet::platform::gtk {

/// Puts `content` into a container that gives the frameless `window` resize edges and corners
/// a few pixels wide along its border, each with its cursor shape, while the window is neither
/// maximised nor full screen. Returns the container, for `window` to hold.
GtkWidget* withResizeEdges(GtkWindow* window, GtkWidget* content);

}  // namespace quillet::platform::gtk
