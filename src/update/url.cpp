/*
 * Checks a text with libcurl's URL parser and returns the parser's own spelling of it along with
 * the scheme. The handle and the strings libcurl allocates sit in unique_ptrs, so the early
 * failure returns release them as well.
 */
#include "update/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace quillet::update {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

Failure urlFailure(std::string_view text, std::string_view problem) {
  return fail("invalid URL `" + std::string(text) + "`: " + std::string(problem));
}

}  // namespace

Result<ParsedUrl> parseAbsoluteUrl(std::string_view text) {
  const UrlHandle handle(curl_url());
  if (!handle) return urlFailure(text, "out of memory");
  // libcurl expects a terminated C string, which a string_view does not promise.
  const std::string owned(text);
  // Without CURLU_DEFAULT_SCHEME the parser refuses relative references.
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0)) {
    return urlFailure(text, curl_url_strerror(code));
  }
  char* written = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &written, 0)) {
    return urlFailure(text, curl_url_strerror(code));
  }
  // A string from curl_url_get belongs to the caller and must go back through curl_free, not
  // delete.
  const CurlText normalised(written);
  char* scheme = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0)) {
    return urlFailure(text, curl_url_strerror(code));
  }
  const CurlText schemeText(scheme);
  // Both texts are copied into the result before their owners free them.
  return ParsedUrl{normalised.get(), schemeText.get()};
}

}  // namespace quillet::update
