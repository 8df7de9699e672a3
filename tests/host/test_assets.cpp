/*
 * Compresses test contents in one call to the Brotli encoder, throwing if it fails.
 */
#include "test_assets.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace quillet::testing {

std::vector<std::uint8_t> brotliCompress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the bytes written, to which the buffer is
  // then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace quillet::testing
