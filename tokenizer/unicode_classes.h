#pragma once

#include <cstdint>

namespace quillet::tokenizer {

// The classes of code point that the split pattern tells apart.
enum class CharClass : uint8_t { kOther = 0, kLetter = 1, kNumber = 2, kWhitespace = 3 };

namespace unicode_tables {
#include "unicode_tables.inc"
}  // namespace unicode_tables

inline constexpr char32_t kCodePointLimit = 0x110000;

// The class of `codePoint`: letter (category L), number (category N), whitespace (the split
// pattern's list) or other; values past U+10FFFF are other.
inline CharClass classOf(char32_t codePoint) {
  using namespace unicode_tables;
  if (codePoint >= kCodePointLimit) return CharClass::kOther;
  constexpr char32_t kBlockMask = (char32_t{1} << kClassBlockShift) - 1;
  const unsigned block = kClassBlockIndex[codePoint >> kClassBlockShift];
  return static_cast<CharClass>(
      kClassBlocks[(block << kClassBlockShift) | (codePoint & kBlockMask)]);
}

}  // namespace quillet::tokenizer
