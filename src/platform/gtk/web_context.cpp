/*
 * Sets up the WebKit context with its storage folders and answers the requests the web view makes
 * under the program's own URI scheme. A request goes to the transport endpoint if its path is one
 * of the two reserved ones; otherwise the deferred asset server may take it, and the immediate one
 * answers what that declines. Both asset routes end in finishWithAnswer, which turns the answer
 * into a WebKit response. Builds with automation enabled also describe the program to a WebDriver
 * session and lend it the main web view.
 */
#include "platform/gtk/web_context.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "store/private_directory.hpp"
#include "transport/limits.hpp"

namespace quillet::platform::gtk {
namespace {

// Joins without checking for a trailing slash: "/home/u/.cache" and "app" give
// "/home/u/.cache/app".
std::string underDirectory(const char* base, std::string_view identifier) {
  return std::string(base) + "/" + std::string(identifier);
}

}  // namespace

// The transport is built from the member mainWebView_, because the parameter has been moved from
// by then. Members are initialised in declaration order, so mainWebView_ must stay declared before
// transport_.
WebContext::WebContext(const config::HostConfig& config, AssetServer serveAsset,
                       LaterAssetServer serveLater, WebViewProvider mainWebView)
    : config_(config),
      serveAsset_(std::move(serveAsset)),
      serveLater_(std::move(serveLater)),
      mainWebView_(std::move(mainWebView)),
      transport_(std::string(config.origin), mainWebView_) {
  const std::string dataDir = underDirectory(g_get_user_data_dir(), config.identifier);
  const std::string cacheDir = underDirectory(g_get_user_cache_dir(), config.identifier);
  // The web view keeps local storage and the answers' images there, which are as private as
  // the conversation; a folder that cannot be made is WebKit's to report.
  (void)store::ensurePrivateDirectory(dataDir);
  (void)store::ensurePrivateDirectory(cacheDir);
  // Comes after the folders are made, so that WebKit finds them in place instead of creating them
  // itself.
  GObjectPtr<WebKitWebsiteDataManager> dataManager(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager.get(), nullptr)));

  const std::string scheme(config.scheme);
  // WebKit keeps the bare `this` with no destroy notification, so this object must not move and
  // must outlive any request the context can still deliver.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), onSchemeRequest, this,
                                         nullptr);
  auto* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if constexpr (automationEnabled()) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(onAutomationStarted), this);
  }
}

void WebContext::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  auto& context = *static_cast<WebContext*>(self);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path == transport::kRequestPath) return context.transport_.answer(request);
  if (path == transport::kAcknowledgePath) return context.transport_.acknowledge(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A request answered later is kept alive until its answer is back on the main thread.
  g_object_ref(request);
  // A true result means the callback will answer and drop the reference; after false it must not
  // run, since the request is answered below. The reference is taken before the call because the
  // callback may run before the call returns.
  const bool later =
      context.serveLater_ && context.serveLater_(uri, [request](assets::AssetResponse answer) {
        // The reference goes only after the answer is finished; dropping it first could free the
        // request while it is still in use.
        postToMainThread([request, answer = std::move(answer)]() mutable {
          finishWithAnswer(request, std::move(answer));
          g_object_unref(request);
        });
      });
  if (later) return;
  g_object_unref(request);
  finishWithAnswer(request, context.serveAsset_(uri));
}

void WebContext::finishWithAnswer(WebKitURISchemeRequest* request, assets::AssetResponse answer) {
  // The body moves into the stream's buffer: a stored conversation can be tens of megabytes.
  auto* owned = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer bytes) { delete static_cast<std::vector<std::uint8_t>*>(bytes); }, owned);
  // The stream holds its own reference to the bytes, so the vector outlives the unref below and
  // its size can still be read for the response length.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(owned->size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              answer.accessControlAllowOrigin.c_str());
  soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
  // An answer without a policy gets no such header at all.
  if (!answer.contentSecurityPolicy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                answer.contentSecurityPolicy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void WebContext::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  auto& context = *static_cast<WebContext*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(context.config_.programName);
  webkit_application_info_set_name(info, name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  const std::string version(context.config_.version);
  // Parts that do not parse keep their zero: "1.4.2" gives 1, 4, 2, while "2.5" gives 2, 5, 0, and
  // a suffix after the third number is ignored.
  std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Connected on the session, not the context, so each new session needs its own handler.
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), self);
}

WebKitWebView* WebContext::onCreateWebView(WebKitAutomationSession*, gpointer self) {
  // The program has one window; WebDriver drives the web view it already shows.
  return static_cast<WebContext*>(self)->mainWebView_();
}

}  // namespace quillet::platform::gtk
