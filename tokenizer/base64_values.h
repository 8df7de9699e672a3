#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::tokenizer {

// The value of each character of the standard base64 alphabet; kNotBase64 marks every other
// byte.
inline constexpr uint8_t kNotBase64 = 0xFF;
inline constexpr std::array<uint8_t, 256> kBase64Values = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[uint8_t(kAlphabet[i])] = uint8_t(i);
  return values;
}();

inline constexpr unsigned char kBase64Padding = '=';
inline constexpr size_t kBase64GroupChars = 4;
inline constexpr size_t kBase64GroupBytes = 3;

// How many of the four characters at `group` are trailing padding: 0, 1 or 2.
inline size_t base64PaddingOf(const unsigned char* group) {
  return size_t(group[3] == kBase64Padding) +
         size_t(group[3] == kBase64Padding && group[2] == kBase64Padding);
}

// Decodes the four characters at `group`, the last `padding` of them padding, into their 24
// bits, the first character highest, and writes the 3 - `padding` bytes they hold to `out`.
// Returns the bits, or nothing written and UINT32_MAX when a character is not base64.
inline uint32_t decodeBase64Group(const unsigned char* group, size_t padding, unsigned char* out) {
  uint32_t bits = 0;
  uint32_t seen = 0;
  for (size_t i = 0; i < kBase64GroupChars - padding; ++i) {
    const uint32_t value = kBase64Values[group[i]];
    seen |= value;
    bits |= value << (6 * (kBase64GroupChars - 1 - i));
  }
  // Alphabet values fit in six bits; kNotBase64, which '=' also gets, does not.
  if ((seen & ~0x3Fu) != 0) return UINT32_MAX;
  for (size_t i = 0; i < kBase64GroupBytes - padding; ++i) {
    out[i] = static_cast<unsigned char>(bits >> (8 * (kBase64GroupBytes - 1 - i)));
  }
  return bits;
}

}  // namespace quillet::tokenizer
