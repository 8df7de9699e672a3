#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/limits.hpp"
#include "update/result.hpp"

namespace quillet::update {

struct HttpHeader {
  std::string name;
  std::string value;
};

// How update requests are sent. Without a proxy the system's proxy settings (the usual
// environment variables) apply.
struct HttpClientOptions {
  std::optional<std::uint64_t> timeoutSeconds;
  std::optional<std::string> proxy;
  // PEM file of trusted certificate authorities; empty means the system's trust store.
  std::string caBundle;
  long stallSeconds = UpdateLimits::kStallSeconds;
};

// A GET request. Headers later in the list replace earlier ones of the same name.
struct HttpGetRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  HttpClientOptions options;
};

// The final response's status line and announced size, after redirects.
struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> contentLength;
};

// Told about the head before any body arrives; returning false skips the body.
using HeadHandler = std::function<bool(const HttpResponseHead&)>;
// Receives the body piece by piece as the transport delivers it; a failure ends the transfer
// with that failure.
using BodyHandler = std::function<Status(std::string_view piece)>;

// How a GET ended: `head` is set when a response arrived.
struct HttpGetOutcome {
  std::optional<HttpResponseHead> head;
  std::optional<Failure> failure;
};

/// Checks a header name and value as HTTP allows them; the failure is the HTTP library's text.
Status validateHeader(const HttpHeader& header);

/// Checks that the options can build a client (a proxy with a scheme the client speaks).
Status validateClientOptions(const HttpClientOptions& options);

/// Sends GET with at most 10 redirects over http or https, delivering the head and then the
/// body. `failure` is set when no response arrived or the body could not be read.
HttpGetOutcome httpGet(const HttpGetRequest& request, const HeadHandler& onHead,
                       const BodyHandler& onBody);

}  // namespace quillet::update
