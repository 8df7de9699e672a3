#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quillet::platform::gtk {

/// Puts `text` on the desktop's clipboard of `owner`'s display; GTK serves it for as long as
/// the program runs and no other program has taken the clipboard over.
void putOnClipboard(GtkWidget* owner, const std::string& text);

}  // namespace quillet::platform::gtk
