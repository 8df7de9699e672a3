#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The chat transport's wire constants and bounds, in one place.
namespace quillet::transport {

// The reserved path of the document origin that carries transport requests. Every other path
// is an asset.
inline constexpr std::string_view kRequestPath = "/__quillet__/fetch";

// The reserved path on which the document acknowledges the answer bytes it has read:
// `?id=<exchange>&bytes=<total read so far>`.
inline constexpr std::string_view kAcknowledgePath = "/__quillet__/ack";

// The only method the document may use to reach the reserved paths.
inline constexpr std::string_view kRequestMethod = "POST";

struct Limits {
  // The request description (target, method, headers) is small; anything near this is garbage.
  std::size_t maxDescriptionBytes = 1 << 20;
  // Whole conversations travel in one body; past this a send is refused rather than held in
  // memory once more.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  std::size_t maxHeaderCount = 256;
  // One data frame's payload: the most the network hands over at once.
  std::size_t maxDataPayloadBytes = 64 * 1024;
  // Answer bytes the host hands to the web view beyond what the document has acknowledged as
  // read: the web view takes all it is given and queues what the page has not read yet.
  std::size_t deliveryWindowBytes = 4 << 20;
  // Answer bytes the host holds for one request before it stops reading from the server,
  // which then feels the back-pressure of TCP; reading starts again below the second mark.
  std::size_t pauseAtQueuedBytes = 1 << 20;
  std::size_t resumeAtQueuedBytes = 256 << 10;
  std::size_t maxRedirects = 20;
};

inline constexpr Limits kLimits{};

// The envelope the document sends starts with the description's length in four bytes.
inline constexpr std::size_t kLengthPrefixBytes = 4;

// Every frame of the answer starts with a kind byte and a four-byte payload length.
inline constexpr std::size_t kFrameHeaderBytes = 5;

}  // namespace quillet::transport
