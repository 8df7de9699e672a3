/*
 * Implements the desktop on GTK: claims a single instance over the session bus, builds the web
 * context and the main window, and runs the GTK main loop until that window is gone. openDesktop
 * initialises GTK before it hands out the object. openMainWindow has to come before applyBackdrop,
 * which needs the window and the origin stored there. Bus activations and end signals reach the
 * object through static callbacks that the main loop dispatches.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <array>
#include <csignal>
#include <memory>
#include <string>

#include "platform/desktop.hpp"
#include "platform/gtk/backdrop.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/system_theme.hpp"
#include "platform/gtk/web_context.hpp"

namespace quillet::platform {
namespace gtk {
namespace {

// How the desktop asks a program to end: the session's log-out (SIGHUP, SIGTERM) and a
// terminal's Ctrl+C.
constexpr std::array kEndSignals{SIGTERM, SIGHUP, SIGINT};

// A timestamp the window manager accepts for raising a window now: without one, focus-stealing
// prevention may only mark the window as wanting attention.
guint32 presentationTime(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // The check is made at run time because a build with X11 support may also run on Wayland; an
  // unrealised window has no GdkWindow and falls through as well.
  if (native && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
#endif
  return GDK_CURRENT_TIME;
}

class GtkDesktop final : public Desktop {
 public:
  ~GtkDesktop() override {
    if (instance_) g_object_unref(instance_);
  }

  InstanceClaim claimInstance(std::string_view identifier) override {
    // A string_view need not end in a null byte, which the C calls below rely on.
    const std::string id(identifier);
    instance_ = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(instance_, nullptr, &error)) {
      g_warning("cannot claim the name %s on the session bus: %s", id.c_str(), error->message);
      g_error_free(error);
      return InstanceClaim::kNoBus;
    }
    // Without a session bus GApplication registers as a lone instance.
    GDBusConnection* bus = g_application_get_dbus_connection(instance_);
    if (!bus) return InstanceClaim::kNoBus;
    if (g_application_get_is_remote(instance_)) {
      // Sends the activation to the process that holds the name, where onActivate raises the
      // window.
      g_application_activate(instance_);
      // The request is only queued; it must leave before this process ends.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      return InstanceClaim::kHandedOver;
    }
    g_signal_connect(instance_, "activate", G_CALLBACK(onActivate), this);
    return InstanceClaim::kFirst;
  }

  void releaseInstance() override {
    GDBusConnection* bus = instance_ ? g_application_get_dbus_connection(instance_) : nullptr;
    // There is no name to give up if claimInstance never ran, found no bus, or found another
    // process holding the name.
    if (!bus || g_application_get_is_remote(instance_)) return;
    GError* error = nullptr;
    // Asks the bus directly, so the name is free while this process and its GApplication still
    // exist. The call blocks until the bus answers, so a successor started afterwards can become
    // the first instance.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", g_application_get_application_id(instance_)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
      g_warning("cannot give up the name on the session bus: %s", error->message);
      g_error_free(error);
    }
  }

  Window& openMainWindow(const config::HostConfig& config, DocumentHooks hooks) override {
    // Copied rather than moved, because hooks goes on whole to the MainWindow below.
    auto serveAsset = hooks.serveAsset;
    auto serveLater = hooks.serveLater;
    // The lambda looks the window up at each call: the context is built first, so mainWindow_ is
    // still null here.
    context_ = std::make_unique<WebContext>(
        config, std::move(serveAsset), std::move(serveLater),
        [this] { return mainWindow_ ? mainWindow_->webView() : nullptr; });
    mainWindow_ = std::make_unique<MainWindow>(config, *context_, std::move(hooks));
    origin_ = config.origin;
    // MainWindow::close destroys the GTK window once the flush ends; this then stops gtk_main and
    // lets run() return.
    g_signal_connect(mainWindow_->gtkWindow(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return *mainWindow_;
  }

  Window* findWindow(std::string_view label) override {
    // The MainWindow object outlives its GTK window, so a closed window must be ruled out
    // separately from a missing one.
    return mainWindow_ && mainWindow_->gtkWindow() && mainWindow_->label() == label
               ? mainWindow_.get()
               : nullptr;
  }

  std::optional<std::string> applyBackdrop(Window& window) override {
    if (!onMainThread()) return "the backdrop can only be laid on the main thread";
    auto& native = static_cast<MainWindow&>(window);
    GdkWindow* gdkWindow =
        native.gtkWindow() ? gtk_widget_get_window(GTK_WIDGET(native.gtkWindow())) : nullptr;
    // GTK creates the GdkWindow on realisation, which showing the window brings about.
    if (!gdkWindow) return "the window has no native handle";
    backdrop_ = std::make_unique<Backdrop>(native.gtkWindow(), native.webView(), origin_);
    return std::nullopt;
  }

  void run() override {
    std::array<guint, kEndSignals.size()> sources{};
    for (std::size_t index = 0; index < kEndSignals.size(); ++index) {
      // GLib runs the callback from the main loop, not in signal context, so it may call GTK.
      sources[index] = g_unix_signal_add(kEndSignals[index], onEndSignal, this);
    }
    gtk_main();
    for (guint source : sources) g_source_remove(source);
  }
  void quit() override { gtk_main_quit(); }

 private:
  static void onActivate(GApplication*, gpointer self) {
    // A second start: the one window comes forward (from the taskbar too, if minimised).
    auto& desktop = *static_cast<GtkDesktop*>(self);
    GtkWindow* window = desktop.mainWindow_ ? desktop.mainWindow_->gtkWindow() : nullptr;
    if (window) gtk_window_present_with_time(window, presentationTime(window));
  }

  static gboolean onEndSignal(gpointer self) {
    // The same way out as the close button, so the document's last writes are kept.
    auto& desktop = *static_cast<GtkDesktop*>(self);
    if (desktop.mainWindow_ && desktop.mainWindow_->gtkWindow()) {
      desktop.mainWindow_->close();
    } else {
      gtk_main_quit();
    }
    // The source has to survive, since run() removes each id itself. A second signal during the
    // flush is harmless: close() returns at once while closing_ is set.
    return G_SOURCE_CONTINUE;
  }

  SystemTheme theme_;
  GApplication* instance_ = nullptr;
  // Members are destroyed in reverse order: the backdrop first, then the window, then the context
  // that the window was built with.
  std::unique_ptr<WebContext> context_;
  std::unique_ptr<MainWindow> mainWindow_;
  std::string origin_;
  std::unique_ptr<Backdrop> backdrop_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Desktop> openDesktop(int& argc, char**& argv, std::string& error) {
  // Reports failure instead of ending the process, and strips the options GTK recognises from argc
  // and argv.
  if (!gtk_init_check(&argc, &argv)) {
    error = "cannot open the display";
    return nullptr;
  }
  return std::make_unique<gtk::GtkDesktop>();
}

}  // namespace quillet::platform
