// The window both floor programs show their page in: undecorated, 1024×768, centred and
// transparent like the program's (RGBA visual, no background of its own), so that the first
// pixels a floor shows are its page's, as with the program. Ends the main loop when closed.
#pragma once

#include <gtk/gtk.h>

namespace bench {

inline GtkWidget* floorWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, visual);
  }
  gtk_widget_set_app_paintable(window, TRUE);
  return window;
}

}  // namespace bench
