#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "transport/transfer_engine.hpp"

namespace quillet::platform::gtk {

// The host side of the chat transport: answers the document's requests for the reserved
// paths, sending the requests it describes over the network (system proxy settings, the
// system's certificate store, redirects followed) and streaming each answer back as frames
// as fast as the document acknowledges reading them.
class TransportEndpoint {
 public:
  using WebViewProvider = std::function<WebKitWebView*()>;

  /// `origin` is the document origin; `mainWebView` gives the main window's web view, the only
  /// one whose requests are served.
  TransportEndpoint(std::string origin, WebViewProvider mainWebView);
  /// Cancels every request still in flight and closes its connection.
  ~TransportEndpoint() = default;
  TransportEndpoint(const TransportEndpoint&) = delete;
  TransportEndpoint& operator=(const TransportEndpoint&) = delete;

  /// Finishes `request` for the request path: refused outright unless it comes from the
  /// interface document of the main window; otherwise a stream of frames, which carries a
  /// failure frame when the request itself cannot be sent.
  void answer(WebKitURISchemeRequest* request);

  /// Finishes `request` for the acknowledgement path, under the same rule for the caller.
  void acknowledge(WebKitURISchemeRequest* request);

 private:
  // Finishes `request` with an error and returns true unless its caller may use the paths.
  bool refusedCaller(WebKitURISchemeRequest* request);

  std::string origin_;
  WebViewProvider mainWebView_;
  std::shared_ptr<transport::TransferEngine> engine_;
};

}  // namespace quillet::platform::gtk
