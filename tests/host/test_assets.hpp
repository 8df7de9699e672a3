#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {

/// `text` compressed with Brotli, as the build stores assets.
std::vector<std::uint8_t> brotliCompress(std::string_view text);

}  // namespace quillet::testing
