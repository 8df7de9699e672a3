#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::tokenizer {

// A code point and the number of bytes of its UTF-8 form.
struct DecodedCodePoint {
  char32_t codePoint;
  uint32_t length;
};

// Decodes the code point at `p`, which must start a sequence of well-formed UTF-8.
inline DecodedCodePoint decodeWellFormedUtf8(const unsigned char* p) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0) return {char32_t(((lead & 0x1F) << 6) | (p[1] & 0x3F)), 2};
  if (lead < 0xF0) {
    return {char32_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
  }
  return {char32_t(((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                   (p[3] & 0x3F)),
          4};
}

// A text as well-formed UTF-8: the input itself when it already is, otherwise a repaired copy
// in which an encoded surrogate (a lone UTF-16 half carried over in generalised UTF-8) and every
// maximal invalid subsequence each become one U+FFFD, as the WHATWG decoder does.
class WellFormedUtf8 {
 public:
  explicit WellFormedUtf8(std::string_view text);
  WellFormedUtf8(const WellFormedUtf8&) = delete;
  WellFormedUtf8& operator=(const WellFormedUtf8&) = delete;

  // The well-formed text; valid while both this object and the input live.
  std::string_view view() const { return view_; }

 private:
  std::string repaired_;
  std::string_view view_;
};

}  // namespace quillet::tokenizer
