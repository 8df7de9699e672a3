// A WebAssembly module of its own, a few hundred bytes, that turns the token counter's module
// from the base64 text the bundle carries back into bytes. JavaScript has no fast way to do
// that in every engine: atob gives a string whose characters must still be copied one by one
// (2.7 ms for the 80 KB module in Node), which this decoder does in well under a millisecond.
// JavaScript writes the text into buffer() with TextEncoder.encodeInto and decodes it in place.
#include <cstddef>
#include <cstdint>

#include "base64_values.h"

#define QUILLET_EXPORT(name) extern "C" __attribute__((export_name(name)))

// Where the linker ends the stack and data: everything above is free for the text.
extern "C" unsigned char __heap_base;

namespace {

using quillet::tokenizer::base64PaddingOf;
using quillet::tokenizer::decodeBase64Group;
using quillet::tokenizer::kBase64GroupBytes;
using quillet::tokenizer::kBase64GroupChars;

constexpr size_t kWasmPageBytes = 65536;

}  // namespace

// Room for `size` bytes of text, growing memory as needed; null when memory cannot grow.
QUILLET_EXPORT("buffer") unsigned char* buffer(size_t size) {
  unsigned char* const start = &__heap_base;
  const size_t pages =
      (reinterpret_cast<size_t>(start) + size + kWasmPageBytes - 1) / kWasmPageBytes;
  const size_t present = __builtin_wasm_memory_size(0);
  if (pages > present && __builtin_wasm_memory_grow(0, pages - present) == SIZE_MAX) {
    return nullptr;
  }
  return start;
}

// Decodes the `length` characters of padded standard base64 at `text` in place (every group
// of four characters becomes at most three bytes, so writing never overtakes reading).
// Returns the number of bytes, or -1 when the text is not base64.
QUILLET_EXPORT("decode") int32_t decode(unsigned char* text, size_t length) {
  if (length % kBase64GroupChars != 0) return -1;
  size_t written = 0;
  for (size_t i = 0; i < length; i += kBase64GroupChars) {
    const unsigned char* const group = text + i;
    const size_t padding = i + kBase64GroupChars == length ? base64PaddingOf(group) : 0;
    if (decodeBase64Group(group, padding, text + written) == UINT32_MAX) return -1;
    written += kBase64GroupBytes - padding;
  }
  return static_cast<int32_t>(written);
}
