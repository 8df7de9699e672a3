#include "platform/gtk/backdrop.hpp"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <string_view>
#include <utility>

namespace quillet::platform::gtk {

// Defined in a source generated from styles/material.css at build time.
extern const std::string_view kMaterialStyleSheet;

// What the material sheet is laid with: its corner radius and the tint's opacity in each
// appearance.
struct MaterialValues {
  const char* radius;
  double lightAlpha;
  double darkAlpha;
};

namespace {

// Compositors that blur behind windows (KWin and others) read this property from a window; an
// empty region means the whole window. KWin announces that it does with an empty property of
// the same name on the root window while its blur effect is loaded.
constexpr const char* kBlurBehindAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// Light text (#a3a3a3 the faintest) over the dark tint at 92 % keeps 4.5:1 even over white;
// dark text (#404040) over the light tint at 85 % even over black. The corners stay round
// only where what lies behind shows through them.
constexpr MaterialValues kTintedMaterial{"12px", 0.85, 0.92};
// Maximised, tiled or full screen, the window has no corners for the desktop to show through.
constexpr MaterialValues kTintedFilledMaterial{"0", 0.85, 0.92};
constexpr MaterialValues kOpaqueMaterial{"0", 1.0, 1.0};

constexpr auto kFillingStates = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

// The material's values for `mode`; null where the desktop's own material shows.
const MaterialValues* materialFor(BackdropMode mode, bool filling) {
  switch (mode) {
    case BackdropMode::kBlurred:
      return nullptr;
    case BackdropMode::kTinted:
      return filling ? &kTintedFilledMaterial : &kTintedMaterial;
    case BackdropMode::kOpaque:
      return &kOpaqueMaterial;
  }
  return nullptr;
}

std::string materialStyleSheet(const MaterialValues& values) {
  auto number = [](double value) {
    gchar text[G_ASCII_DTOSTR_BUF_SIZE];
    return std::string(g_ascii_dtostr(text, sizeof text, value));
  };
  return ":root { --quillet-material-radius: " + std::string(values.radius) +
         "; --quillet-material-light-alpha: " + number(values.lightAlpha) +
         "; --quillet-material-dark-alpha: " + number(values.darkAlpha) + "; }\n" +
         std::string(kMaterialStyleSheet);
}

#ifdef GDK_WINDOWING_X11
bool rootAnnouncesBlur(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status =
      XGetWindowProperty(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)),
                         gdk_x11_get_xatom_by_name_for_display(display, kBlurBehindAtom), 0, 0,
                         False, AnyPropertyType, &type, &format, &items, &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (data) XFree(data);
  return status == Success && type != None;
}
#endif

}  // namespace

Backdrop::Backdrop(GtkWindow* window, WebKitWebView* webView, std::string origin)
    : window_(window),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))),
      translucentVisual_(gdk_visual_get_depth(gtk_widget_get_visual(GTK_WIDGET(window))) == 32),
      contentManager_(GObjectPtr<WebKitUserContentManager>::retain(
          webkit_web_view_get_user_content_manager(webView))),
      origin_(std::move(origin)) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && GDK_IS_X11_WINDOW(native)) {
    // Asked for on every X11 desktop: one that starts blurring later reads it then.
    gdk_property_change(native, gdk_atom_intern_static_string(kBlurBehindAtom),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        nullptr, 0);
    watchBlurAnnouncement();
  }
#endif
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(onCompositedChanged), this);
  // The window may go before the backdrop does: the pointer is cleared then.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  update();
}

Backdrop::~Backdrop() {
  g_signal_handlers_disconnect_by_data(screen_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
#ifdef GDK_WINDOWING_X11
  if (watchingRoot_)
    gdk_window_remove_filter(gdk_screen_get_root_window(screen_), onRootEvent, this);
#endif
}

BackdropMode Backdrop::currentMode() const {
  // Without an alpha channel, or without a compositor to use it, nothing behind can show.
  if (!translucentVisual_ || !gdk_screen_is_composited(screen_)) return BackdropMode::kOpaque;
#ifdef GDK_WINDOWING_X11
  if (rootAnnouncesBlur(screen_)) return BackdropMode::kBlurred;
#endif
  // Wayland compositors offer no blur that GTK 3 can ask for.
  return BackdropMode::kTinted;
}

void Backdrop::update() {
  const MaterialValues* values = materialFor(currentMode(), filling_);
  if (applied_ && *applied_ == values) return;
  applied_ = values;
  WebKitUserContentManager* manager = contentManager_.get();
  webkit_user_content_manager_remove_all_style_sheets(manager);
  if (!values) return;
  const std::string sheet = materialStyleSheet(*values);
  const std::string ownOrigin = origin_ + "/*";
  const gchar* const allowList[] = {ownOrigin.c_str(), nullptr};
  WebKitUserStyleSheet* styleSheet =
      webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, allowList, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, styleSheet);
  webkit_user_style_sheet_unref(styleSheet);
}

void Backdrop::onCompositedChanged(GdkScreen*, gpointer self) {
  static_cast<Backdrop*>(self)->update();
}

gboolean Backdrop::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto& backdrop = *static_cast<Backdrop*>(self);
  backdrop.filling_ = (event->new_window_state & kFillingStates) != 0;
  backdrop.update();
  return FALSE;
}

#ifdef GDK_WINDOWING_X11
void Backdrop::watchBlurAnnouncement() {
  GdkWindow* root = gdk_screen_get_root_window(screen_);
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, onRootEvent, this);
  watchingRoot_ = true;
}

GdkFilterReturn Backdrop::onRootEvent(GdkXEvent* event, GdkEvent*, gpointer self) {
  const auto* xevent = static_cast<const XEvent*>(event);
  if (xevent->type == PropertyNotify) {
    auto& backdrop = *static_cast<Backdrop*>(self);
    GdkDisplay* display = gdk_screen_get_display(backdrop.screen_);
    if (xevent->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(display, kBlurBehindAtom))
      backdrop.update();
  }
  return GDK_FILTER_CONTINUE;
}
#endif

}  // namespace quillet::platform::gtk
