#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The answer the document reads from the reserved path, as a sequence of frames: a kind byte,
// a four-byte big-endian payload length, the payload. A head frame comes first (or a failure
// frame), then data frames as the body arrives, then an end frame or a failure frame. Framing
// lets the document tell a body that ended from one that was cut off, and carries the head
// whole, which the web view would otherwise filter.
namespace quillet::transport {

enum class FrameKind : char {
  kHead = 'H',
  kData = 'D',
  kEnd = 'E',
  kFailure = 'F',
};

// The response head as the server sent it (after redirects).
struct ResponseHead {
  int status = 0;
  std::string statusText;
  // Values as the server's bytes.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;
  bool redirected = false;
  // The exchange the document acknowledges its reading of the body against.
  std::uint64_t id = 0;
};

/// Appends one frame's kind and length; the payload follows.
void appendFrameHeader(std::string& out, FrameKind kind, std::size_t payloadLength);

/// Appends a head frame; header bytes are carried as characters U+0000 to U+00FF.
void appendHeadFrame(std::string& out, const ResponseHead& head);

/// Appends a data frame holding `bytes`.
void appendDataFrame(std::string& out, std::string_view bytes);

/// Appends the frame that says the body ended whole.
void appendEndFrame(std::string& out);

/// Appends a failure frame: the request failed, or the body was cut off, for `message`.
void appendFailureFrame(std::string& out, std::string_view message);

}  // namespace quillet::transport
