/*
 * Runs one blocking GET per call on its own libcurl handle and turns libcurl's callbacks into one
 * head call followed by body calls. The callbacks share a Transfer on httpGet's stack: header
 * lines record the announced size, and the first body piece triggers the head. When libcurl
 * returns, httpGet reads that state to tell a refused body from a failed body handler or a broken
 * transfer. The two validate functions are separate checks that httpGet does not run itself.
 */
#include "update/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <memory>
#include <mutex>

#include "update/url.hpp"

namespace quillet::update {
namespace {

constexpr std::array<std::string_view, 6> kProxySchemes = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};
// Neither the manifest nor a redirect may point the client at anything but the web.
constexpr const char* kAllowedProtocols = "http,https";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl's global setup has to precede the first handle. The once flag makes threads that arrive
// together wait until that setup has finished.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isTokenChar(unsigned char c) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  // Accepts visible ASCII other than the separators, so "X-Id" is a valid name while "X Id" and
  // "X:Id" are not.
  return c > 0x20 && c < 0x7f && kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because std::tolower is undefined for a negative char, which a byte
           // above 0x7f can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Later headers replace earlier ones of the same name.
std::vector<HttpHeader> mergeHeaders(const std::vector<HttpHeader>& headers) {
  std::vector<HttpHeader> merged;
  for (const auto& header : headers) {
    // At most one entry per name survives, and it takes the later position: "accept: a" followed
    // by "Accept: b" leaves just "Accept: b" at the end.
    std::erase_if(
        merged, [&](const HttpHeader& kept) { return equalsIgnoringCase(kept.name, header.name); });
    merged.push_back(header);
  }
  return merged;
}

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  // Borrowed from httpGet, which owns the handle and outlives the transfer.
  CURL* easy = nullptr;
  const HeadHandler* onHead = nullptr;
  const BodyHandler* onBody = nullptr;
  std::optional<std::uint64_t> contentLength;
  bool headDelivered = false;
  bool bodyWanted = true;
  // A libcurl callback can only signal that it failed, so the handler's own failure is parked here
  // for httpGet to return.
  std::optional<Failure> bodyFailure;

  HttpResponseHead head() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponseHead{status, contentLength};
  }

  // Reached from the first body piece and again after the transfer for responses without a body;
  // the flag keeps the handler from being called twice.
  void deliverHead() {
    if (headDelivered) return;
    headDelivered = true;
    bodyWanted = (*onHead)(head());
  }
};

// The announced size of the last response in a redirect chain; anything but a plain decimal
// number counts as not announced.
std::optional<std::uint64_t> parseContentLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         std::string_view(" \t\r\n").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // from_chars stops at the first character that is not a digit, so "12, 12" ends early and is
  // refused, as is "+5". A number too large for 64 bits comes back as an error.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return length;
}

// libcurl calls this for each header line, status lines included, of every response in the chain.
// Returning anything but the full byte count would abort the transfer.
size_t onHeaderLine(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  // A new status line starts the headers of the next response in a redirect chain.
  if (line.starts_with("HTTP/")) transfer.contentLength.reset();
  const auto colon = line.find(':');
  if (colon != std::string_view::npos &&
      equalsIgnoringCase(line.substr(0, colon), "content-length")) {
    transfer.contentLength = parseContentLength(line.substr(colon + 1));
  }
  return size * count;
}

size_t onBodyPiece(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  transfer.deliverHead();
  // This makes curl_easy_perform report an error although nothing went wrong; httpGet recognises
  // the case by bodyWanted being false.
  if (!transfer.bodyWanted) return CURL_WRITEFUNC_ERROR;
  const std::string_view piece(data, size * count);
  if (Status status = (*transfer.onBody)(piece); !status) {
    transfer.bodyFailure = status.failure();
    return CURL_WRITEFUNC_ERROR;
  }
  return piece.size();
}

// Whether a failed transfer still got a final response before its body broke off. A redirect
// status means the chain itself failed, which counts as no response.
bool arrivedWithoutBody(long status) { return status >= 100 && (status < 300 || status >= 400); }

Failure requestFailure(const std::string& url, CURLcode code, const char* detail) {
  std::string text = "error sending request for url (" + url + "): ";
  // The buffer stays empty when libcurl has no specific detail, and the general text for the code
  // is used instead.
  text += detail[0] != '\0' ? detail : curl_easy_strerror(code);
  return fail(std::move(text));
}

}  // namespace

Status validateHeader(const HttpHeader& header) {
  if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), [](char c) {
        return isTokenChar(static_cast<unsigned char>(c));
      })) {
    return fail("invalid HTTP header name `" + header.name + "`");
  }
  const bool valueOk = std::all_of(header.value.begin(), header.value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tabs and bytes from 0x80 up are allowed, but carriage return and line feed are not, so a
    // value cannot start a header line of its own.
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
  if (!valueOk) return fail("failed to parse header value for `" + header.name + "`");
  return {};
}

Status validateClientOptions(const HttpClientOptions& options) {
  // Having no proxy is valid. Otherwise the URL must parse and its scheme must match an entry of
  // kProxySchemes exactly.
  if (!options.proxy) return {};
  auto proxy = parseAbsoluteUrl(*options.proxy);
  if (!proxy) return proxy.failure();
  if (std::find(kProxySchemes.begin(), kProxySchemes.end(), proxy->scheme) == kProxySchemes.end()) {
    return fail("builder error: unknown proxy scheme `" + proxy->scheme + "`");
  }
  return {};
}

HttpGetOutcome httpGet(const HttpGetRequest& request, const HeadHandler& onHead,
                       const BodyHandler& onBody) {
  initialiseCurlOnce();
  const EasyHandle easy(curl_easy_init());
  if (!easy) return {std::nullopt, fail("builder error: could not create an HTTP client")};
  CURL* const handle = easy.get();

  HeaderList headerList;
  for (const auto& header : mergeHeaders(request.headers)) {
    // libcurl reads "Name:" with nothing after it as an order to drop that header; "Name;" is its
    // notation for sending the header with an empty value.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    curl_slist* const extended = curl_slist_append(headerList.get(), line.c_str());
    if (!extended) return {std::nullopt, fail("builder error: out of memory")};
    // curl_slist_append returns the head of the same list once one exists. Resetting without
    // releasing first would free the list that is about to be stored again. If the append fails,
    // the old list is still owned and gets freed on return.
    static_cast<void>(headerList.release());
    headerList.reset(extended);
  }

  // libcurl keeps plain pointers to this object, the header list and the error buffer, so they
  // must stay alive and in place while curl_easy_perform runs.
  Transfer transfer;
  transfer.easy = handle;
  transfer.onHead = &onHead;
  transfer.onBody = &onBody;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, UpdateLimits::kMaxRedirects);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, UpdateLimits::kConnectSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.options.stallSeconds);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBodyPiece);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  if (request.options.timeoutSeconds) {
    // The option takes a long, so a larger count is capped before the cast instead of turning
    // negative. Zero means no overall limit to libcurl.
    const auto seconds = std::min<std::uint64_t>(*request.options.timeoutSeconds, LONG_MAX);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(seconds));
  }
  if (request.options.proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, request.options.proxy->c_str());
  }
  if (!request.options.caBundle.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.options.caBundle.c_str());
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    // A response with an empty body, such as a 204, never reaches onBodyPiece, so its head is
    // delivered here. Otherwise this call does nothing.
    transfer.deliverHead();
    return {transfer.head(), std::nullopt};
  }
  // Checked first so that the handler's own reason is returned and not libcurl's general write
  // error.
  if (transfer.bodyFailure) return {transfer.head(), transfer.bodyFailure};
  // A 200 that breaks off before its first body byte still gets its head delivered. A status of 0
  // (no connection) or 302 (the chain failed) does not, and ends as a request without a response.
  if (!transfer.headDelivered && arrivedWithoutBody(transfer.head().status)) {
    transfer.deliverHead();
  }
  if (!transfer.headDelivered) return {std::nullopt, requestFailure(request.url, code, errorText)};
  // The head handler declined the body, so the aborted transfer counts as a success.
  if (!transfer.bodyWanted) return {transfer.head(), std::nullopt};
  return {transfer.head(), requestFailure(request.url, code, errorText)};
}

}  // namespace quillet::update
