/*
 * Builds the frames of an answer by appending them to the caller's string. A frame is a five-byte
 * header, one byte of kind and four of payload length, then the payload: JSON for head and
 * failure, raw bytes for data, nothing for end.
 */
#include "transport/frames.hpp"

#include <nlohmann/json.hpp>

#include "transport/limits.hpp"

namespace quillet::transport {
namespace {

// Header bytes of any value reach the document as the characters of the same code, as a
// browser's fetch presents them.
std::string latin1AsUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Values 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

void appendJsonFrame(std::string& out, FrameKind kind, const nlohmann::json& payload) {
  // Invalid UTF-8 in a string that was not converted, such as the url, is replaced instead of
  // making dump throw.
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  appendFrameHeader(out, kind, text.size());
  out += text;
}

}  // namespace

void appendFrameHeader(std::string& out, FrameKind kind, std::size_t payloadLength) {
  out.push_back(static_cast<char>(kind));
  // Highest byte first: a length of 300 is written as 00 00 01 2C. Only the low 32 bits are kept,
  // so a payload must stay under 4 GiB.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((payloadLength >> shift) & 0xFF));
  }
}

void appendHeadFrame(std::string& out, const ResponseHead& head) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : head.headers) {
    // Pairs in an array, unlike object keys, keep the order and repeated names.
    headers.push_back({latin1AsUtf8(name), latin1AsUtf8(value)});
  }
  appendJsonFrame(out, FrameKind::kHead,
                  {{"status", head.status},
                   {"statusText", latin1AsUtf8(head.statusText)},
                   {"headers", std::move(headers)},
                   {"url", head.url},
                   {"redirected", head.redirected},
                   {"id", head.id}});
}

void appendDataFrame(std::string& out, std::string_view bytes) {
  appendFrameHeader(out, FrameKind::kData, bytes.size());
  out += bytes;
}

void appendEndFrame(std::string& out) { appendFrameHeader(out, FrameKind::kEnd, 0); }

void appendFailureFrame(std::string& out, std::string_view message) {
  appendJsonFrame(out, FrameKind::kFailure, {{"message", std::string(message)}});
}

}  // namespace quillet::transport
