/*
 * Lays eight undrawn event boxes over a window's content so that a window without a frame can be
 * resized by its border. withResizeEdges wraps the content in an overlay and adds one box for each
 * entry of a static table; a box finds its entry again through a pointer stored on the widget. A
 * primary press hands the resize to the window system, and a window-state handler hides the boxes
 * while the window cannot be resized.
 */
#include "platform/gtk/resize_edges.hpp"

#include <array>

namespace quillet::platform::gtk {
namespace {

// Logical pixels, so they scale with the desktop. Thin enough to leave the title bar's
// buttons (8 px in) and most of the list's 8 px scroll bar to the document.
constexpr int kEdgeThickness = 4;
constexpr int kCornerSize = 8;

// GTK_ALIGN_FILL on one axis marks an edge running along that axis; a corner fills neither.
// handleWidget derives sizes and margins from this.
struct Handle {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign horizontal;
  GtkAlign vertical;
};

constexpr std::array<Handle, 8> kHandles{{
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL},
}};

constexpr auto kUnresizableStates = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

const Handle& handleOf(GtkWidget* box) {
  return *static_cast<const Handle*>(g_object_get_data(G_OBJECT(box), "quillet-handle"));
}

// Waits for "realize" because the box has no GdkWindow to carry a cursor before then. An unknown
// cursor name gives null, which leaves the parent window's cursor in place.
void onRealize(GtkWidget* box, gpointer) {
  GdkWindow* window = gtk_widget_get_window(box);
  GdkCursor* cursor =
      gdk_cursor_new_from_name(gdk_window_get_display(window), handleOf(box).cursor);
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean onPress(GtkWidget* box, GdkEventButton* event, gpointer window) {
  // A double click also delivers GDK_2BUTTON_PRESS; the type check keeps the same press from
  // beginning a second drag.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(window), handleOf(box).edge,
                               static_cast<int>(event->button), static_cast<int>(event->x_root),
                               static_cast<int>(event->y_root), event->time);
  return TRUE;
}

GtkWidget* handleWidget(const Handle& handle, GtkWindow* window) {
  GtkWidget* box = gtk_event_box_new();
  // Its own window carries the cursor; app-paintable, it draws nothing over the document.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
  gtk_widget_set_app_paintable(box, TRUE);
  // Stores the address, not a copy, so the handle must be an element of kHandles, which lasts as
  // long as the program.
  g_object_set_data(G_OBJECT(box), "quillet-handle", const_cast<Handle*>(&handle));
  gtk_widget_set_halign(box, handle.horizontal);
  gtk_widget_set_valign(box, handle.vertical);
  const bool horizontalEdge = handle.horizontal == GTK_ALIGN_FILL;
  const bool verticalEdge = handle.vertical == GTK_ALIGN_FILL;
  // -1 leaves the length to the fill alignment: the north edge asks for -1 by 4, the west edge for
  // 4 by -1, a corner for 8 by 8.
  gtk_widget_set_size_request(box,
                              horizontalEdge ? -1 : (verticalEdge ? kEdgeThickness : kCornerSize),
                              verticalEdge ? -1 : (horizontalEdge ? kEdgeThickness : kCornerSize));
  // The edges stop short of the corners, which have handles of their own.
  if (horizontalEdge) {
    gtk_widget_set_margin_start(box, kCornerSize);
    gtk_widget_set_margin_end(box, kCornerSize);
  }
  if (verticalEdge) {
    gtk_widget_set_margin_top(box, kCornerSize);
    gtk_widget_set_margin_bottom(box, kCornerSize);
  }
  gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(box, "realize", G_CALLBACK(onRealize), nullptr);
  g_signal_connect(box, "button-press-event", G_CALLBACK(onPress), window);
  return box;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer overlay) {
  const bool resizable = (event->new_window_state & kUnresizableStates) == 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child; child = child->next) {
    // The content is a child of the overlay too; it carries no handle and must stay visible.
    if (g_object_get_data(G_OBJECT(child->data), "quillet-handle"))
      gtk_widget_set_visible(GTK_WIDGET(child->data), resizable);
  }
  g_list_free(children);
  return FALSE;
}

}  // namespace

GtkWidget* withResizeEdges(GtkWindow* window, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Handle& handle : kHandles) {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), handleWidget(handle, window));
  }
  // Bound to the overlay's lifetime: once the overlay is finalized, the window no longer calls the
  // handler with it.
  g_signal_connect_object(window, "window-state-event", G_CALLBACK(onWindowState), overlay,
                          G_CONNECT_DEFAULT);
  return overlay;
}

}  // namespace quillet::platform::gtk
