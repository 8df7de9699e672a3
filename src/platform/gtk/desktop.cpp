#include <gtk/gtk.h>

#include <memory>

#include "platform/desktop.hpp"
#include "platform/gtk/backdrop.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/system_theme.hpp"
#include "platform/gtk/web_context.hpp"

namespace quillet::platform {
namespace gtk {
namespace {

class GtkDesktop final : public Desktop {
 public:
  Window& openMainWindow(const config::HostConfig& config, DocumentHooks hooks) override {
    auto serveAsset = hooks.serveAsset;
    auto serveLater = hooks.serveLater;
    context_ = std::make_unique<WebContext>(
        config, std::move(serveAsset), std::move(serveLater),
        [this] { return mainWindow_ ? mainWindow_->webView() : nullptr; });
    mainWindow_ = std::make_unique<MainWindow>(config, *context_, std::move(hooks));
    origin_ = config.origin;
    g_signal_connect(mainWindow_->gtkWindow(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return *mainWindow_;
  }

  Window* findWindow(std::string_view label) override {
    return mainWindow_ && mainWindow_->gtkWindow() && mainWindow_->label() == label
               ? mainWindow_.get()
               : nullptr;
  }

  std::optional<std::string> applyBackdrop(Window& window) override {
    if (!onMainThread()) return "the backdrop can only be laid on the main thread";
    auto& native = static_cast<MainWindow&>(window);
    GdkWindow* gdkWindow =
        native.gtkWindow() ? gtk_widget_get_window(GTK_WIDGET(native.gtkWindow())) : nullptr;
    if (!gdkWindow) return "the window has no native handle";
    backdrop_ = std::make_unique<Backdrop>(native.gtkWindow(), native.webView(), origin_);
    return std::nullopt;
  }

  void run() override { gtk_main(); }
  void quit() override { gtk_main_quit(); }

 private:
  SystemTheme theme_;
  std::unique_ptr<WebContext> context_;
  std::unique_ptr<MainWindow> mainWindow_;
  std::string origin_;
  std::unique_ptr<Backdrop> backdrop_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Desktop> openDesktop(int& argc, char**& argv, std::string& error) {
  if (!gtk_init_check(&argc, &argv)) {
    error = "cannot open the display";
    return nullptr;
  }
  return std::make_unique<gtk::GtkDesktop>();
}

}  // namespace quillet::platform
