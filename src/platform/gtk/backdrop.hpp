#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace quillet::platform::gtk {

// How the window's material is realised on this screen.
enum class BackdropMode {
  kBlurred,  // the compositor blurs what lies behind (it honours the KDE blur hint)
  kTinted,   // composited without blur: a translucent tint that keeps every text readable
  kOpaque,   // not composited: what lies behind cannot show, so the tint is opaque
};

// Lays the material behind the main window's document and keeps it matched to the screen:
// compositing that starts or stops, a blur that the window manager starts or stops offering.
// The light or dark variant follows the document's own appearance.
class Backdrop {
 public:
  Backdrop(GtkWindow* window, WebKitWebView* webView, std::string origin);
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;
  ~Backdrop();

 private:
  BackdropMode currentMode() const;
  void update();
  static void onCompositedChanged(GdkScreen*, gpointer self);
#ifdef GDK_WINDOWING_X11
  void watchBlurAnnouncement();
  static GdkFilterReturn onRootEvent(GdkXEvent* event, GdkEvent*, gpointer self);
#endif

  GdkScreen* screen_;
  bool translucentVisual_;
  // Kept beyond the web view's life, so that a change after the window closed is harmless.
  GObjectPtr<WebKitUserContentManager> contentManager_;
  std::string origin_;
  std::optional<BackdropMode> mode_;
  bool watchingRoot_ = false;
};

}  // namespace quillet::platform::gtk
