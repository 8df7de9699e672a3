#pragma once

#include <cstdint>
#include <span>

namespace quillet::config {

// The default window icon: 32 × 32 pixels, 8-bit RGBA, rows top to bottom.
inline constexpr int kWindowIconSize = 32;

/// The icon's 4,096 bytes of pixels, compiled in.
std::span<const std::uint8_t> windowIconPixels();

}  // namespace quillet::config
