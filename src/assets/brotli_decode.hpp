#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet::assets {

/// Decompresses a complete Brotli stream; nullopt when the data is corrupt or truncated.
std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> input);

}  // namespace quillet::assets
