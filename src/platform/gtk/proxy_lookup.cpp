/*
 * Asks GLib's resolver for the proxies of a URL and turns the first into a ProxyChoice. The
 * caller's callback travels through the asynchronous call as a heap copy, which onLookedUp takes
 * back and frees.
 */
#include "platform/gtk/proxy_lookup.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>
#include <utility>

namespace quillet::platform::gtk {
namespace {

using Answer = std::function<void(transport::ProxyChoice)>;

void onLookedUp(GObject* resolver, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &error);
  transport::ProxyChoice choice;
  if (!proxies) {
    choice.failure = std::string("the proxy settings could not be read: ") + error->message;
    g_error_free(error);
  } else if (proxies[0] && std::string_view(proxies[0]) != "direct://") {
    choice.proxy = proxies[0];
    // The desktop's SOCKS setting names no version; curl needs one, and 5 is what a SOCKS
    // proxy of today speaks.
    if (choice.proxy.starts_with("socks://")) choice.proxy.replace(0, 5, "socks5");
  }
  g_strfreev(proxies);
  (*answer)(std::move(choice));
}

}  // namespace

void lookUpProxy(const std::string& url, Answer answer) {
  g_proxy_resolver_lookup_async(g_proxy_resolver_get_default(), url.c_str(), nullptr, onLookedUp,
                                std::make_unique<Answer>(std::move(answer)).release());
}

}  // namespace quillet::platform::gtk
