/*
 * Works out the request to send after a redirect and normalises URLs to origins for that purpose.
 * redirectedRequest starts from a copy of the current request and narrows it twice: first by
 * status and method, then by comparing the origins of the two URLs. It does not check the target,
 * which the caller does beforehand.
 */
#include "transport/redirect_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "transport/header_rules.hpp"

namespace quillet::transport {
namespace {

// The headers that describe a request body, which go with it.
constexpr std::array<std::string_view, 4> kBodyHeaders = {"content-type", "content-encoding",
                                                          "content-language", "content-location"};

}  // namespace

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> originOf(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string scheme = lowerCase(url.substr(0, schemeEnd));
  std::string_view authority = url.substr(schemeEnd + 3);
  // The path is cut off first, so an '@' or ':' inside it is not taken for part of the authority.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A port follows the last colon unless that colon sits inside an IPv6 literal.
  std::string_view host = authority;
  std::string port = scheme == "https" ? "443" : "80";
  const auto colon = authority.rfind(':');
  // In "[::1]" a bracket follows the last colon, so there is no port; in "[::1]:8080" none does,
  // and the port is 8080.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    // A bare trailing colon, as in "host:", keeps the default port.
    if (colon + 1 < authority.size()) port = std::string(authority.substr(colon + 1));
  }
  if (host.empty()) return std::nullopt;
  return scheme + "://" + lowerCase(host) + ":" + port;
}

RedirectedRequest redirectedRequest(long status, std::string_view method,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    std::string_view from, std::string_view to) {
  RedirectedRequest next{std::string(method), headers, true};
  const std::string upper = [&] {
    std::string text(method);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
  }();
  // A PUT answered with 301 keeps its method and body; answered with 303 it becomes a GET.
  if (((status == 301 || status == 302) && upper == "POST") || (status == 303 && upper != "HEAD")) {
    next.method = "GET";
    next.keepsBody = false;
    std::erase_if(next.headers, [](const auto& header) {
      const std::string name = lowerCase(header.first);
      return std::find(kBodyHeaders.begin(), kBodyHeaders.end(), name) != kBodyHeaders.end();
    });
  }
  const auto fromOrigin = originOf(from);
  // Two unreadable URLs would compare equal as empty optionals, so a missing origin counts as a
  // change. Going from http to https on one host is a change too.
  if (!fromOrigin || fromOrigin != originOf(to)) {
    std::erase_if(next.headers,
                  [](const auto& header) { return lowerCase(header.first) == "authorization"; });
  }
  return next;
}

}  // namespace quillet::transport
