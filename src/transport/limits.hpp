#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The chat transport's wire constants and bounds, in one place.
namespace quillet::transport {

// The reserved path of the document origin that carries transport requests. Every other path
// is an asset.
inline constexpr std::string_view kRequestPath = "/__quillet__/fetch";

// The only method the document may use to reach the reserved path.
inline constexpr std::string_view kRequestMethod = "POST";

struct Limits {
  // The request description (target, method, headers) is small; anything near this is garbage.
  std::size_t maxDescriptionBytes = 1 << 20;
  // Whole conversations travel in one body; past this a send is refused rather than held in
  // memory once more.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  std::size_t maxHeaderCount = 256;
  // One data frame's payload; the web view asks for 8 KiB at a time, so a frame never needs
  // to be split across its reads.
  std::size_t maxDataPayloadBytes = 8192 - 5;
};

inline constexpr Limits kLimits{};

// The envelope the document sends starts with the description's length in four bytes.
inline constexpr std::size_t kLengthPrefixBytes = 4;

// Every frame of the answer starts with a kind byte and a four-byte payload length.
inline constexpr std::size_t kFrameHeaderBytes = 5;

}  // namespace quillet::transport
