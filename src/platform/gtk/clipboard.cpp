#include "platform/gtk/clipboard.hpp"

namespace quillet::platform::gtk {

void putOnClipboard(GtkWidget* owner, const std::string& text) {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(owner, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // A clipboard manager, where one runs, may keep the text once the program has ended.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

}  // namespace quillet::platform::gtk
