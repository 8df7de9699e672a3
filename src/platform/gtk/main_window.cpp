#include "platform/gtk/main_window.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "bridge/injected_scripts.hpp"
#include "bridge/script_literal.hpp"
#include "config/time_locale.hpp"
#include "config/window_icon.hpp"
#include "platform/gtk/app_shortcuts.hpp"
#include "platform/gtk/clipboard.hpp"
#include "platform/gtk/document_flush.hpp"
#include "platform/gtk/question_dialog.hpp"
#include "platform/gtk/resize_edges.hpp"
#include "platform/gtk/save_file_chooser.hpp"

namespace quillet::platform::gtk {
namespace {

constexpr const char* kMessageHandler = "quillet";
// Where the GTK window keeps a pointer to the MainWindow that owns it.
constexpr const char* kOwnerKey = "quillet-main-window";
// How long a close waits for the document's last writes: enough for a store write to land,
// short enough that a hung document never keeps the user from quitting.
constexpr std::chrono::milliseconds kFlushBound{2000};
constexpr const char* kNoPressInProgress =
    "window.startDrag needs a primary button press in progress";

// Answers one call on the main thread, where WebKit objects live. `context` is the JavaScript
// context the call's value came from; the reply's value must belong to it.
void sendReply(WebKitScriptMessageReply* reply, JSCContext* context, const bridge::Answer& answer) {
  bridge::JsonResult envelope;
  if (const auto* result = std::get_if<bridge::JsonResult>(&answer)) {
    envelope["ok"] = *result;
  } else {
    envelope["error"] = std::get<bridge::CommandError>(answer).message;
  }
  const std::string text =
      envelope.dump(-1, ' ', false, bridge::JsonResult::error_handler_t::replace);
  GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

}  // namespace

MainWindow::MainWindow(const config::HostConfig& config, WebContext& context, DocumentHooks hooks)
    : label_(config.mainWindow.label), origin_(config.origin), hooks_(std::move(hooks)) {
  const auto& settings = config.mainWindow;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(settings.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, settings.width, settings.height);
  GdkGeometry limits{};
  limits.min_width = settings.minWidth;
  limits.min_height = settings.minHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, settings.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_decorated(window_, settings.decorations);
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_keep_above(window_, settings.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window_, settings.skipTaskbar);
  setIcon();
  if (settings.transparent) {
    // An RGBA visual lets the compositor show what lies behind wherever the document paints
    // no background.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_object_set_data(G_OBJECT(window_), kOwnerKey, this);

  WebKitUserContentManager* contentManager = createContentManager();
  webView_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", contentManager,
      "is-controlled-by-automation", WebContext::automationEnabled(), nullptr));
  g_object_unref(contentManager);
  if (settings.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(webView_, &clear);
  }
  // A frameless window has no border to grab, so the edges are laid over the document's.
  GtkWidget* content = GTK_WIDGET(webView_);
  gtk_container_add(GTK_CONTAINER(window_),
                    settings.resizable ? withResizeEdges(window_, content) : content);
  // Runs before WebKit's own handler, which keeps the press from the window otherwise.
  g_signal_connect(webView_, "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  // The web view's own close request (a script's window.close(), an automation session ending)
  // takes the same way out as the close button.
  g_signal_connect_swapped(webView_, "close", G_CALLBACK(+[](MainWindow* self) { self->close(); }),
                           this);
  // A file or link dropped on the window would otherwise be opened in place of the interface.
  gtk_drag_dest_unset(GTK_WIDGET(webView_));
  installAppShortcuts(window_, config);

  const std::string startUrl = origin_ + "/" + std::string(settings.url);
  webkit_web_view_load_uri(webView_, startUrl.c_str());
  if (settings.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (settings.focus) gtk_window_present(window_);
}

MainWindow::~MainWindow() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::setIcon() {
  const auto pixels = config::windowIconPixels();
  GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
  GObjectPtr<GdkPixbuf> icon(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config::kWindowIconSize,
                                config::kWindowIconSize, config::kWindowIconSize * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window_, icon.get());
}

WebKitUserContentManager* MainWindow::createContentManager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string ownOrigin = origin_ + "/*";
  const gchar* const allowList[] = {ownOrigin.c_str(), nullptr};
  const std::string hostWorld(bridge::kHostScriptWorld);
  nlohmann::json metadata = {{"currentWindow", {{"label", label_}}},
                             {"windows", {{{"label", label_}}}}};
  // The web view's engine takes its locale from the language alone; the clock the user chose
  // is in LC_TIME, which only the host can read.
  if (auto timeLocale = config::languageTagOf(
          config::timeLocaleName(g_getenv("LC_ALL"), g_getenv("LC_TIME"), g_getenv("LANG")))) {
    metadata["timeLocale"] = *timeLocale;
  }
  for (const auto& [source, world] : bridge::injectedScripts(bridge::javascriptLiteral(metadata))) {
    WebKitUserScript* script =
        world == bridge::ScriptWorld::kHost
            ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               hostWorld.c_str(), allowList, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList,
                                     nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  // Only scripts of the host's world see the handler, and the host injects them into its own
  // top document alone: frames of any origin, and the document's own scripts, have none.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                         hostWorld.c_str());
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(onScriptMessage), this);
  return manager;
}

bool MainWindow::hasOwnOrigin() const {
  // Messages come from the host's world of the top frame only; the top document's address
  // says which document that is.
  const gchar* uri = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
  return uri && std::string_view(uri).starts_with(origin_ + "/");
}

gboolean MainWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  const bridge::Caller caller{window.label_, window.hasOwnOrigin()};

  // Both references are released by the task that answers on the main thread, never by a
  // worker that happens to drop the responder last: WebKit objects live on the main thread.
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  bridge::Responder responder([reply, context](bridge::Answer answer) {
    postToMainThread([reply, context, answer = std::move(answer)] {
      sendReply(reply, context, answer);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });

  if (!jsc_value_is_string(value)) {
    responder.reject("invalid command call: expected a JSON text");
    return TRUE;
  }
  gchar* payload = jsc_value_to_string(value);
  const std::string text(payload);
  g_free(payload);
  try {
    window.hooks_.onCommand(text, caller, std::move(responder));
  } catch (const std::exception& error) {
    // Nothing may unwind into WebKit; the responder, if still held, rejected the call.
    g_warning("command dispatch failed: %s", error.what());
  }
  return TRUE;
}

bool MainWindow::isOwnDocument(std::string_view uri) const {
  return uri.starts_with(origin_ + "/") || uri == origin_;
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  const auto& window = *static_cast<MainWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The program has one window; links for a new one go to the browser through link.open.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The frameless window has no way back from a foreign page, so nothing may leave the
      // interface: not a link, a dropped file, nor a script setting location. Frames are
      // held to the same (the document has none of its own).
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && window.isOwnDocument(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

MainWindow* MainWindow::owning(GtkWindow* window) {
  return static_cast<MainWindow*>(g_object_get_data(G_OBJECT(window), kOwnerKey));
}

void MainWindow::onDestroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  window.window_ = nullptr;
  window.webView_ = nullptr;
}

gboolean MainWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  // The window manager's close takes the same way out as every other.
  static_cast<MainWindow*>(self)->close();
  return TRUE;
}

gboolean MainWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A double-click's second press arrives as GDK_BUTTON_PRESS too; GDK_2BUTTON_PRESS is
  // only an extra notice after it.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    static_cast<MainWindow*>(self)->lastPrimaryPress_ =
        PointerPress{event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

bool MainWindow::primaryButtonHeld() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!native || !pointer) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(native, pointer, nullptr, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

std::optional<std::string> MainWindow::startDrag() {
  // A window manager that is told to move with a button that is no longer down waits for a
  // release that never comes, holding the pointer; so the press must still be held.
  if (!window_ || !lastPrimaryPress_ || !primaryButtonHeld()) return kNoPressInProgress;
  const PointerPress press = *std::exchange(lastPrimaryPress_, std::nullopt);
  gtk_window_begin_move_drag(window_, static_cast<int>(press.button),
                             static_cast<int>(std::lround(press.rootX)),
                             static_cast<int>(std::lround(press.rootY)), press.time);
  return std::nullopt;
}

void MainWindow::ask(const Question& question, QuestionAnswered answered) {
  if (!window_) return;
  showQuestionDialog(window_, question, std::move(answered));
}

void MainWindow::chooseSaveFile(const SaveFileRequest& request, SaveFileChosen chosen) {
  if (!window_) return;
  showSaveFileChooser(window_, request, std::move(chosen));
}

void MainWindow::copyText(const std::string& text) {
  if (window_) putOnClipboard(GTK_WIDGET(window_), text);
}

void MainWindow::close() {
  // Nothing in the program vetoes a close, so the window goes without a delete event, which
  // would be dropped while a question dialog holds the modal grab; but only once the document
  // has handed over the changes it still holds, or the last of them would be lost.
  if (!window_ || closing_) return;
  closing_ = true;
  flushDocument(webView_, kFlushBound, [this] {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  });
}

void MainWindow::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void MainWindow::maximize() {
  if (window_) gtk_window_maximize(window_);
}

void MainWindow::toggleMaximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void MainWindow::sendChannelMessage(std::uint64_t channelId, const nlohmann::json& message) {
  if (!webView_) return;
  const std::string script = bridge::channelMessageScript(channelId, message);
  const std::string hostWorld(bridge::kHostScriptWorld);
  webkit_web_view_evaluate_javascript(webView_, script.c_str(), -1, hostWorld.c_str(), nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace quillet::platform::gtk
