#include "platform/gtk/document_flush.hpp"

#include <memory>
#include <utility>

#include "platform/desktop.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace quillet::platform::gtk {
namespace {

// The document's entry point (ui/store/host-flush.ts); a document without one (still loading,
// or not the interface) has nothing to hand over. Awaiting it waits until the host has
// answered every write it started.
constexpr const char* kFlushCall =
    "const flush = window.__QUILLET_FLUSH__; if (typeof flush === 'function') await flush();";

// Shared by the script's answer and the deadline: whichever comes first finishes.
struct PendingFlush {
  std::function<void()> done;
  guint deadline = 0;

  void finish() {
    if (!done) return;
    if (deadline != 0) g_source_remove(std::exchange(deadline, 0));
    // From a task of its own: `done` may destroy the web view, which must not happen inside
    // one of its own callbacks.
    postToMainThread(std::exchange(done, nullptr));
  }
};

using SharedFlush = std::shared_ptr<PendingFlush>;

void onAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SharedFlush> pending(static_cast<SharedFlush*>(data));
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error));
  if (error) {
    // A failed flush still ends the wait: the program quits either way, with what reached it.
    g_warning("the document could not hand over its pending writes: %s", error->message);
    g_error_free(error);
  }
  (*pending)->finish();
}

gboolean onDeadline(gpointer data) {
  auto& pending = **static_cast<SharedFlush*>(data);
  pending.deadline = 0;
  g_warning("the document did not hand over its pending writes in time");
  pending.finish();
  return G_SOURCE_REMOVE;
}

void releaseShared(gpointer data) { delete static_cast<SharedFlush*>(data); }

}  // namespace

void flushDocument(WebKitWebView* webView, std::chrono::milliseconds bound,
                   std::function<void()> done) {
  auto pending = std::make_shared<PendingFlush>();
  pending->done = std::move(done);
  if (!webView) {
    pending->finish();
    return;
  }
  pending->deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(bound.count()),
                                         onDeadline, new SharedFlush(pending), releaseShared);
  // In the document's own world, where its scripts live.
  webkit_web_view_call_async_javascript_function(webView, kFlushCall, -1, nullptr, nullptr, nullptr,
                                                 nullptr, onAnswered, new SharedFlush(pending));
}

}  // namespace quillet::platform::gtk
