#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillet::tokenizer {

// Whether the n bytes at a and b are equal. Compares eight bytes at a time: in WebAssembly the
// C library's memcmp is a loop over single bytes, and it showed in profiles of the lookups.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  auto word = [](const char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (word(a + i) != word(b + i)) return false;
  }
  return word(a + n - 8) == word(b + n - 8);
}

}  // namespace quillet::tokenizer
