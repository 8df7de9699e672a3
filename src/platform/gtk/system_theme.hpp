#pragma once

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.hpp"

namespace quillet::platform::gtk {

// Keeps GTK's dark-theme preference (which the web view's prefers-color-scheme follows) in step
// with the desktop's colour-scheme setting, where the desktop publishes one.
class SystemTheme {
 public:
  SystemTheme();
  SystemTheme(const SystemTheme&) = delete;
  SystemTheme& operator=(const SystemTheme&) = delete;
  ~SystemTheme();

 private:
  static void apply(GSettings* settings);
  static void onChanged(GSettings* settings, const gchar*, gpointer);

  GObjectPtr<GSettings> settings_;
};

}  // namespace quillet::platform::gtk
