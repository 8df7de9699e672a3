#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/desktop.hpp"
#include "platform/gtk/web_context.hpp"

namespace quillet::platform::gtk {

// A frameless, transparent top-level window holding one web view that shows the interface.
class MainWindow final : public Window {
 public:
  MainWindow(const config::HostConfig& config, WebContext& context, DocumentHooks hooks);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  std::string_view label() const override { return label_; }
  void close() override;
  void minimize() override;
  void maximize() override;
  void toggleMaximize() override;
  void sendChannelMessage(std::uint64_t channelId, const nlohmann::json& message) override;

  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* webView() const { return webView_; }

 private:
  void setIcon();
  WebKitUserContentManager* createContentManager();
  bool hasOwnOrigin() const;
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);

  std::string label_;
  std::string origin_;
  DocumentHooks hooks_;
  // Owned by GTK once shown; cleared when GTK destroys the window.
  GtkWindow* window_ = nullptr;
  WebKitWebView* webView_ = nullptr;
};

}  // namespace quillet::platform::gtk
