#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quillet::assets {
namespace {

// Input is fed and output drained through fixed windows of this size.
constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> input) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  output.reserve(input.size());
  std::array<std::uint8_t, kBufferSize> window{};
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t chunk = std::min(kBufferSize, input.size() - consumed);
    std::size_t availableIn = chunk;
    const std::uint8_t* nextIn = input.data() + consumed;
    BrotliDecoderResult result;
    do {
      std::size_t availableOut = window.size();
      std::uint8_t* nextOut = window.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut,
                                             &nextOut, nullptr);
      output.insert(output.end(), window.data(), nextOut);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    consumed += chunk - availableIn;

    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is not what was stored.
      if (consumed != input.size()) return std::nullopt;
      return output;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (consumed == input.size()) return std::nullopt;  // needs more input that isn't there
  }
}

}  // namespace quillet::assets
