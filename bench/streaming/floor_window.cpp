// The floor of the streaming benchmark: the least a WebKitGTK program does to show a page. An
// undecorated 1024×768 window, centred and transparent like the program's (RGBA visual, no
// background of its own), whose web view loads the address given and keeps the focus, so that
// keys typed into the window reach the page.
//
//   streaming_floor URL
#include "../lib/floor_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: streaming_floor URL\n");
    return 2;
  }
  GtkWidget* window = bench::floorWindow();

  GtkWidget* view = webkit_web_view_new();
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
