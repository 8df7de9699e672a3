#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "config/host_config.hpp"
#include "platform/desktop.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/transport_endpoint.hpp"

namespace quillet::platform::gtk {

// The web context every window's web view shares: persistent storage under the user's data
// directory, the private scheme that serves the interface and carries the chat transport, and
// (in automation builds) the hand-over of the main web view to WebDriver.
class WebContext {
 public:
  using AssetServer = std::function<assets::AssetResponse(std::string_view url)>;
  using LaterAssetServer = decltype(DocumentHooks::serveLater);
  using WebViewProvider = std::function<WebKitWebView*()>;

  /// `mainWebView` gives the main window's web view (null before it exists).
  WebContext(const config::HostConfig& config, AssetServer serveAsset, LaterAssetServer serveLater,
             WebViewProvider mainWebView);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  /// Whether web views must be created as controlled by automation.
  static constexpr bool automationEnabled();

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static void finishWithAnswer(WebKitURISchemeRequest* request, assets::AssetResponse answer);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer self);

  const config::HostConfig& config_;
  AssetServer serveAsset_;
  LaterAssetServer serveLater_;
  WebViewProvider mainWebView_;
  TransportEndpoint transport_;
  GObjectPtr<WebKitWebContext> context_;
};

constexpr bool WebContext::automationEnabled() {
#ifdef QUILLET_AUTOMATION
  return true;
#else
  return false;
#endif
}

}  // namespace quillet::platform::gtk
