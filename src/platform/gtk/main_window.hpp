#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/desktop.hpp"
#include "platform/gtk/web_context.hpp"

namespace quillet::platform::gtk {

// A frameless, transparent top-level window holding one web view that shows the interface.
class MainWindow final : public Window {
 public:
  MainWindow(const config::HostConfig& config, WebContext& context, DocumentHooks hooks);
  ~MainWindow() override;
  // Not copyable: handlers registered with `self` hold this object's address, and a copy would
  // share the widget pointers without being known to them.
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The view points into label_, so it must not outlive this object.
  std::string_view label() const override { return label_; }
  void close() override;
  void minimize() override;
  void maximize() override;
  void toggleMaximize() override;
  std::optional<std::string> startDrag() override;
  void ask(const Question& question, QuestionAnswered answered) override;
  void chooseSaveFile(const SaveFileRequest& request, SaveFileChosen chosen) override;
  void copyText(const std::string& text) override;
  void sendChannelMessage(std::uint64_t channelId, const nlohmann::json& message) override;

  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* webView() const { return webView_; }
  /// The main window that owns `window`, or null.
  static MainWindow* owning(GtkWindow* window);

 private:
  void setIcon();
  WebKitUserContentManager* createContentManager();
  bool hasOwnOrigin() const;
  bool isOwnDocument(std::string_view uri) const;
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  bool primaryButtonHeld() const;

  // The web view's last primary button press: a window move continues it.
  struct PointerPress {
    // GTK's window move call takes these same values: button, root position and event time.
    guint button;
    double rootX;
    double rootY;
    guint32 time;
  };

  std::string label_;
  std::string origin_;
  DocumentHooks hooks_;
  // Owned by GTK once shown; cleared when GTK destroys the window.
  GtkWindow* window_ = nullptr;
  WebKitWebView* webView_ = nullptr;
  std::optional<PointerPress> lastPrimaryPress_;
  // Set once a close has begun: the document is handing over its last writes.
  bool closing_ = false;
};

}  // namespace quillet::platform::gtk
