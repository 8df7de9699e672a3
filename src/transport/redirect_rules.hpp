#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a request is sent again after a redirect, as fetch does it.
namespace quillet::transport {

struct RedirectedRequest {
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  // Whether the body goes along; a request turned into a GET drops it.
  bool keepsBody = true;
};

/// Whether `status` redirects when the answer names a Location.
bool isRedirectStatus(long status);

/// The request for the next hop from `method` and `headers` to `to` after `status` at `from`:
/// 301 and 302 turn a POST into a GET, 303 turns anything but HEAD into a GET (without the
/// body and the headers that describe it), and the credentials stay behind when the origin
/// changes.
RedirectedRequest redirectedRequest(long status, std::string_view method,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    std::string_view from, std::string_view to);

/// "scheme://host:port" of an absolute http or https URL, with the default port filled in and
/// the scheme and host in lower case; none when the URL has no authority.
std::optional<std::string> originOf(std::string_view url);

}  // namespace quillet::transport
