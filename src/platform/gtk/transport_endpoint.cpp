/*
 * Serves two kinds of request from the interface document, both checked by refusedCaller() first.
 * answer() reads the posted envelope, parses it and hands the described request to the transfer
 * engine, whose reply flows back through a custom input stream. acknowledge() reports how much of
 * such a stream the document has read, which makes room for more. Each path finishes its WebKit
 * request exactly once, with an error or with a stream.
 */
#include "platform/gtk/transport_endpoint.hpp"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/desktop.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/proxy_lookup.hpp"
#include "platform/gtk/transport_stream.hpp"
#include "transport/acknowledgement.hpp"
#include "transport/caller_check.hpp"
#include "transport/limits.hpp"
#include "transport/request_envelope.hpp"

namespace quillet::platform::gtk {
namespace {

using transport::kLimits;

constexpr gsize kEnvelopeReadBytes = 64 * 1024;

// The envelope as sent, or why it could not be taken.
struct Envelope {
  std::string bytes;
  // Empty on success. Test this rather than `bytes`, which is also empty for a request without a
  // body.
  std::string failure;
};

// Grows the buffer by one chunk before each read and trims it to what arrived, so `bytes` holds no
// padding when the loop ends.
Envelope readEnvelope(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  Envelope envelope;
  if (!body) return envelope;
  const std::size_t cap =
      transport::kLengthPrefixBytes + kLimits.maxDescriptionBytes + kLimits.maxBodyBytes;
  // The web view hands over a body it already holds in memory; reading it does not block.
  for (;;) {
    const std::size_t at = envelope.bytes.size();
    envelope.bytes.resize(at + kEnvelopeReadBytes);
    const gssize count = g_input_stream_read(body.get(), envelope.bytes.data() + at,
                                             kEnvelopeReadBytes, nullptr, nullptr);
    envelope.bytes.resize(at + static_cast<std::size_t>(std::max<gssize>(count, 0)));
    if (count == 0) return envelope;
    if (count < 0) return {{}, "the request body could not be read"};
    // Checked after every non-empty read, so the buffer can pass the cap by at most one chunk
    // before the request is refused. A total equal to the cap is accepted. The shift turns bytes
    // into MiB: 8388608 would read as 8.
    if (envelope.bytes.size() > cap) {
      return {
          {},
          "the request body is larger than " + std::to_string(kLimits.maxBodyBytes >> 20) + " MiB"};
    }
  }
}

void finishWithStream(WebKitURISchemeRequest* request, GInputStream* stream) {
  // The length of -1 means unknown, so the body ends when the stream reports its end. Status 200
  // also covers envelopes that were refused, since their reason travels inside the stream.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, -1));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
  // No Access-Control-Allow-Origin: no document of another origin may read the answer.
  SoupMessageHeaders* answerHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(answerHeaders, "Cache-Control", "no-store");
  soup_message_headers_append(answerHeaders, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), answerHeaders);  // takes it
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Returns a new stream reference that the caller must release. Each outcome, a failed read or a
// parse refusal included, yields a stream, so answer() needs no error path of its own.
GInputStream* streamFor(WebKitURISchemeRequest* request,
                        const std::shared_ptr<transport::TransferEngine>& engine) {
  Envelope envelope = readEnvelope(request);
  if (!envelope.failure.empty()) return refusedTransportRequest(envelope.failure);
  transport::ParsedRequest parsed = transport::parseEnvelope(envelope.bytes);
  if (const auto* refusal = std::get_if<transport::Refusal>(&parsed)) {
    return refusedTransportRequest(refusal->message);
  }
  auto& checked = std::get<transport::TransportRequest>(parsed);
  // The body is the envelope's tail; cutting the description off keeps a single copy.
  envelope.bytes.erase(0, checked.bodyOffset);
  return sendThroughTransport(engine, transport::OutgoingRequest{
                                          .url = std::move(checked.url),
                                          .method = std::move(checked.method),
                                          .headers = std::move(checked.headers),
                                          .body = std::move(envelope.bytes),
                                      });
}

}  // namespace

// The streams keep only a weak reference to engine_, so an open stream does not prolong the
// engine's life.
TransportEndpoint::TransportEndpoint(std::string origin, WebViewProvider mainWebView)
    : origin_(std::move(origin)),
      mainWebView_(std::move(mainWebView)),
      engine_(transport::TransferEngine::create(
          [](std::function<void()> task) { postToMainThread(std::move(task)); }, lookUpProxy)) {}

bool TransportEndpoint::refusedCaller(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // This is the address of the top-level document even when a frame inside it made the request, so
  // the Origin and Referer headers are passed along as well.
  const gchar* topUri = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // Keeps a missing header (nullopt) apart from one that is present but empty. The views point
  // into the request's headers and are valid only while those live.
  const auto header = [headers](const char* name) -> std::optional<std::string_view> {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? std::optional<std::string_view>(value) : std::nullopt;
  };
  // The null test matters: if the request has no view and mainWebView_() also gives null,
  // comparing the two alone would count as a match.
  const transport::CallerFacts facts{
      .fromMainWebView = view != nullptr && view == mainWebView_(),
      .topDocumentUri = topUri ? topUri : "",
      .method = webkit_uri_scheme_request_get_http_method(request),
      .originHeader = header("Origin"),
      .refererHeader = header("Referer"),
  };
  const auto refusal = transport::callerRefusal(facts, origin_);
  if (!refusal) return false;
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, refusal->c_str());
  // This finishes the request, so a caller that gets true must return without touching it again.
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
  return true;
}

void TransportEndpoint::answer(WebKitURISchemeRequest* request) {
  if (refusedCaller(request)) return;
  GObjectPtr<GInputStream> stream(streamFor(request, engine_));
  finishWithStream(request, stream.get());
}

void TransportEndpoint::acknowledge(WebKitURISchemeRequest* request) {
  if (refusedCaller(request)) return;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // The query belongs to `uri`, which is therefore released only after parsing. An unparsable
  // address is treated as an empty query.
  const char* query = uri ? g_uri_get_query(uri) : nullptr;
  if (auto acknowledgement = transport::parseAcknowledgement(query ? query : "")) {
    // `bytes` is a running total, not an increment: with 3000 delivered and 2000 acknowledged,
    // 2500 moves the mark to 2500, a repeated 2000 changes nothing and 9000 counts as 3000. An id
    // no longer in flight is ignored.
    acknowledgeTransportRead(acknowledgement->id, acknowledgement->bytes);
  }
  if (uri) g_uri_unref(uri);
  // The document gets the same empty answer whether or not the acknowledgement could be parsed.
  GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
  finishWithStream(request, empty.get());
}

}  // namespace quillet::platform::gtk
