#pragma once

#include <optional>
#include <string>
#include <string_view>

// Who may use the reserved path: only the main window's document of the own origin.
namespace quillet::transport {

// What the platform knows about one request for the reserved path.
struct CallerFacts {
  // The request came from the main window's web view.
  bool fromMainWebView = false;
  // The address of the document the web view shows, if any.
  std::string_view topDocumentUri;
  std::string_view method;
  // The request's Origin and Referer headers, none when absent. The engine sets both and no
  // script can: WebKit sends Origin only when the request crosses origins, and a page can
  // suppress its Referer but never make it name another origin.
  std::optional<std::string_view> originHeader;
  std::optional<std::string_view> refererHeader;
};

/// Why the request must be refused, or none. The main web view must show a document of
/// `origin` ("quillet://localhost"), and the request must come from a document of that origin:
/// no Origin header other than it, and a Referer within it. A page of another origin shown in
/// the main window, a frame of another origin or an opaque one inside our document, and a form
/// posted from elsewhere each fail one of these.
std::optional<std::string> callerRefusal(const CallerFacts& facts, std::string_view origin);

}  // namespace quillet::transport
