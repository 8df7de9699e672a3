#pragma once

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"

namespace quillet::platform::gtk {

// The host side of the chat transport: answers the document's requests for the reserved path
// by sending them with libsoup (system proxy settings, the system's certificate store,
// redirects followed) and streaming the answer back as frames.
class TransportEndpoint {
 public:
  using WebViewProvider = std::function<WebKitWebView*()>;

  /// `origin` is the document origin; `mainWebView` gives the main window's web view, the only
  /// one whose requests are served.
  TransportEndpoint(std::string origin, WebViewProvider mainWebView);
  /// Cancels every request still in flight and closes its connection.
  ~TransportEndpoint();
  TransportEndpoint(const TransportEndpoint&) = delete;
  TransportEndpoint& operator=(const TransportEndpoint&) = delete;

  /// Finishes `request` for the reserved path: refused outright unless it comes from the
  /// interface document of the main window; otherwise a stream of frames, which carries a
  /// failure frame when the request itself cannot be sent.
  void answer(WebKitURISchemeRequest* request);

 private:
  std::string origin_;
  WebViewProvider mainWebView_;
  GObjectPtr<SoupSession> session_;
};

}  // namespace quillet::platform::gtk
