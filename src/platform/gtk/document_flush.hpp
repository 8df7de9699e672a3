#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace quillet::platform::gtk {

/// Asks the document shown in `webView` to hand the host every change it has not yet written
/// (the interface keeps writes up to a quarter second behind), and calls `done` once it has,
/// or once `bound` has passed, whichever comes first, so that a hung document never keeps the
/// program from ending. `done` runs exactly once, on the main thread, from a task of its own.
void flushDocument(WebKitWebView* webView, std::chrono::milliseconds bound,
                   std::function<void()> done);

}  // namespace quillet::platform::gtk
