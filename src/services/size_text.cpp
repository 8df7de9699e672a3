/*
 * Turns a byte count into a short label in units of 2^20 bytes.
 */
#include "services/size_text.hpp"

namespace quillet::services {

std::string megabytes(std::size_t bytes) {
  constexpr std::size_t kMegabyte = 1u << 20;
  // Adding one less than a unit makes the integer division round up: 1 byte gives 1, 0 bytes give
  // 0.
  return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB";
}

}  // namespace quillet::services
