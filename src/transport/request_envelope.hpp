#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "transport/limits.hpp"

// The request the document hands to the transport, as one body: a four-byte big-endian length,
// that many bytes of JSON description ({"url", "method", "headers": [[name, value], ...]}),
// then the request body's bytes. Carrying it all in the body keeps the web view from dropping
// or rewriting any header on the way.
namespace quillet::transport {

struct TransportRequest {
  std::string url;
  std::string method;
  // Names as given, values as the bytes that go out; Content-Length is left out (the
  // transport writes it from the body).
  std::vector<std::pair<std::string, std::string>> headers;
  // Where the body starts in the envelope; it runs to the envelope's end.
  std::size_t bodyOffset = 0;
  std::size_t bodyLength = 0;
};

// Why a request is not sent; the text names the offending part, never a header's value.
struct Refusal {
  std::string message;
};

using ParsedRequest = std::variant<TransportRequest, Refusal>;

/// Reads and checks one envelope: an http or https target, a sendable method, headers that
/// cannot break out of their line, a Content-Length (if given) equal to the body's length,
/// and sizes within `limits`.
ParsedRequest parseEnvelope(std::string_view envelope, const Limits& limits = kLimits);

/// Why `url` is not a target the transport serves, or empty when it is: only absolute http
/// and https URLs with a host.
std::string targetRefusal(std::string_view url);

}  // namespace quillet::transport
