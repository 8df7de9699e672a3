#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace quillet::platform::gtk {

struct MaterialValues;

// How the window's material is realised on this screen.
enum class BackdropMode {
  kBlurred,  // the compositor blurs what lies behind (it honours the KDE blur hint)
  kTinted,   // composited without blur: a translucent tint that keeps every text readable
  kOpaque,   // not composited: what lies behind cannot show, so the tint is opaque
};

// Lays the material behind the main window's document and keeps it matched to the screen:
// compositing that starts or stops, a blur that the window manager starts or stops offering,
// and square corners while the window fills its area (maximised, tiled, full screen). The
// light or dark variant follows the document's own appearance.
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
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
#ifdef GDK_WINDOWING_X11
  void watchBlurAnnouncement();
  static GdkFilterReturn onRootEvent(GdkXEvent* event, GdkEvent*, gpointer self);
#endif

  GtkWindow* window_;
  GdkScreen* screen_;
  bool translucentVisual_;
  // Kept beyond the web view's life, so that a change after the window closed is harmless.
  GObjectPtr<WebKitUserContentManager> contentManager_;
  std::string origin_;
  bool filling_ = false;
  // The values of the sheet laid now (null: none); unset before the first.
  std::optional<const MaterialValues*> applied_;
  bool watchingRoot_ = false;
};

}  // namespace quillet::platform::gtk
