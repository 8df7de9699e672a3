#pragma once

#include <array>
#include <cstdint>

namespace quillet::tokenizer {

// The classes of code point that the split pattern tells apart.
enum class CharClass : uint8_t { kOther = 0, kLetter = 1, kNumber = 2, kWhitespace = 3 };

namespace unicode_tables {
#include "unicode_tables.inc"
}  // namespace unicode_tables

inline constexpr char32_t kCodePointLimit = 0x110000;

// The class of a code point from the two-stage tables.
constexpr CharClass classFromTables(char32_t codePoint) {
  using namespace unicode_tables;
  if (codePoint >= kCodePointLimit) return CharClass::kOther;
  constexpr char32_t kBlockMask = (char32_t{1} << kClassBlockShift) - 1;
  const unsigned block = kClassBlockIndex[codePoint >> kClassBlockShift];
  return static_cast<CharClass>(
      kClassBlocks[(block << kClassBlockShift) | (codePoint & kBlockMask)]);
}

// ASCII, most of most texts, in one load instead of two dependent ones.
inline constexpr char32_t kAsciiLimit = 0x80;
inline constexpr std::array<CharClass, kAsciiLimit> kAsciiClasses = [] {
  std::array<CharClass, kAsciiLimit> classes{};
  for (char32_t c = 0; c < kAsciiLimit; ++c) classes[c] = classFromTables(c);
  return classes;
}();

// The class of `codePoint`: letter (category L), number (category N), whitespace (the split
// pattern's list) or other; values past U+10FFFF are other.
inline CharClass classOf(char32_t codePoint) {
  return codePoint < kAsciiLimit ? kAsciiClasses[codePoint] : classFromTables(codePoint);
}

}  // namespace quillet::tokenizer
