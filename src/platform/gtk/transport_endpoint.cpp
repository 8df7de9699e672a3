#include "platform/gtk/transport_endpoint.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/gtk/transport_stream.hpp"
#include "transport/caller_check.hpp"
#include "transport/limits.hpp"
#include "transport/request_envelope.hpp"

namespace quillet::platform::gtk {
namespace {

using transport::kLimits;

// Several sends, a retry and a stream left early may overlap; libsoup's default of two
// connections per host would queue the third behind a stalled one.
constexpr int kMaxConnections = 64;
constexpr int kMaxConnectionsPerHost = 16;
constexpr gsize kEnvelopeReadBytes = 64 * 1024;

// The envelope as sent, or why it could not be taken.
struct Envelope {
  GBytes* bytes = nullptr;
  std::string failure;
};

Envelope readEnvelope(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  GByteArray* buffer = g_byte_array_new();
  if (body) {
    const gsize cap =
        transport::kLengthPrefixBytes + kLimits.maxDescriptionBytes + kLimits.maxBodyBytes;
    // The web view hands over a body it already holds in memory; reading it does not block.
    for (;;) {
      const guint at = buffer->len;
      g_byte_array_set_size(buffer, at + kEnvelopeReadBytes);
      const gssize count =
          g_input_stream_read(body.get(), buffer->data + at, kEnvelopeReadBytes, nullptr, nullptr);
      g_byte_array_set_size(buffer, at + static_cast<guint>(std::max<gssize>(count, 0)));
      if (count == 0) break;
      if (count < 0 || buffer->len > cap) {
        g_byte_array_unref(buffer);
        return {nullptr, count < 0 ? "the request body could not be read"
                                   : "the request body is larger than " +
                                         std::to_string(kLimits.maxBodyBytes >> 20) + " MiB"};
      }
    }
  }
  return {g_byte_array_free_to_bytes(buffer), {}};
}

// The message for a parsed request, or the reason it cannot be built.
std::variant<SoupMessage*, std::string> buildMessage(const transport::TransportRequest& parsed,
                                                     GBytes* envelope) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(parsed.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!uri) {
    std::string reason = std::string("the target URL is not valid: ") + error->message;
    g_error_free(error);
    return reason;
  }
  const char* host = g_uri_get_host(uri);
  if (!host || !*host) {
    g_uri_unref(uri);
    return std::string("the target URL has no host");
  }
  SoupMessage* message = soup_message_new_from_uri(parsed.method.c_str(), uri);
  g_uri_unref(uri);
  if (!message) return std::string("the target URL is not valid");

  const bool bodyless = parsed.method == "GET" || parsed.method == "HEAD";
  if (!bodyless) {
    GBytes* body = g_bytes_new_from_bytes(envelope, parsed.bodyOffset, parsed.bodyLength);
    // Sets Content-Length from the body itself; the caller's value was checked against it.
    soup_message_set_request_body_from_bytes(message, nullptr, body);
    g_bytes_unref(body);
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : parsed.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  return message;
}

GInputStream* streamFor(WebKitURISchemeRequest* request, SoupSession* session) {
  const Envelope envelope = readEnvelope(request);
  if (!envelope.bytes) return refusedTransportRequest(envelope.failure);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(envelope.bytes, &size));
  const transport::ParsedRequest parsed =
      transport::parseEnvelope(std::string_view(data ? data : "", size));
  GInputStream* stream = nullptr;
  if (const auto* refusal = std::get_if<transport::Refusal>(&parsed)) {
    stream = refusedTransportRequest(refusal->message);
  } else {
    auto built = buildMessage(std::get<transport::TransportRequest>(parsed), envelope.bytes);
    if (auto* message = std::get_if<SoupMessage*>(&built)) {
      stream = sendThroughTransport(session, *message);
    } else {
      stream = refusedTransportRequest(std::get<std::string>(built));
    }
  }
  g_bytes_unref(envelope.bytes);
  return stream;
}

}  // namespace

TransportEndpoint::TransportEndpoint(std::string origin, WebViewProvider mainWebView)
    : origin_(std::move(origin)),
      mainWebView_(std::move(mainWebView)),
      // The default proxy resolver follows the system settings and the default TLS database
      // is the system's certificate store; no time-out, since the document times its attempts.
      session_(soup_session_new_with_options("max-conns", kMaxConnections, "max-conns-per-host",
                                             kMaxConnectionsPerHost, nullptr)) {}

TransportEndpoint::~TransportEndpoint() { soup_session_abort(session_.get()); }

void TransportEndpoint::answer(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* topUri = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto header = [headers](const char* name) -> std::optional<std::string_view> {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? std::optional<std::string_view>(value) : std::nullopt;
  };
  const transport::CallerFacts facts{
      .fromMainWebView = view != nullptr && view == mainWebView_(),
      .topDocumentUri = topUri ? topUri : "",
      .method = webkit_uri_scheme_request_get_http_method(request),
      .originHeader = header("Origin"),
      .refererHeader = header("Referer"),
  };
  if (auto refusal = transport::callerRefusal(facts, origin_)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, refusal->c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  GObjectPtr<GInputStream> stream(streamFor(request, session_.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), -1));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
  // No Access-Control-Allow-Origin: no document of another origin may read the answer.
  SoupMessageHeaders* answerHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(answerHeaders, "Cache-Control", "no-store");
  soup_message_headers_append(answerHeaders, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), answerHeaders);  // takes it
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace quillet::platform::gtk
