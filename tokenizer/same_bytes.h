#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillet::tokenizer {

// The eight bytes at p as one unaligned word.
inline uint64_t load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether the n bytes at a and b are equal. Compares eight bytes at a time: in WebAssembly the
// C library's memcmp is a loop over single bytes, and it showed in profiles of the lookups.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (load64(a + i) != load64(b + i)) return false;
  }
  return load64(a + n - 8) == load64(b + n - 8);
}

}  // namespace quillet::tokenizer
