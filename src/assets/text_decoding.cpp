/*
 * Turns raw bytes into text in two independent steps: percentDecode undoes percent escapes, and
 * toUtf8Lossy makes arbitrary bytes valid UTF-8. The latter asks sequenceLength at each position
 * and uses the sign of the answer to choose between copying and replacing. Where both are needed,
 * percent decoding has to come first, because it can yield bytes that are not valid UTF-8.
 */
#include "assets/text_decoding.hpp"

#include <cstdint>

namespace quillet::assets {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence starting at `at`, or the length of the maximal invalid
// subpart as a negative number.
int sequenceLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int need;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so they end in the one-byte error below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    if (at + i >= bytes.size()) return -i;
    const std::uint8_t next = byte(at + i);
    const std::uint8_t min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
    // For E2 82 41 the third byte fails at i = 2 and gives -2: one replacement covers E2 82, and
    // 41 is then read afresh as a letter.
    if (next < min || next > max) return -i;
  }
  return need + 1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string toUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Never zero, so each round moves forward.
    const int length = sequenceLength(bytes, i);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += -length;
    }
  }
  return out;
}

}  // namespace quillet::assets
