/*
 * Exposes the linked-in icon as a span bounded by two symbols, copying nothing.
 */
#include "config/window_icon.hpp"

extern "C" const std::uint8_t quillet_window_icon[], quillet_window_icon_end[];

namespace quillet::config {

std::span<const std::uint8_t> windowIconPixels() {
  return {quillet_window_icon, quillet_window_icon_end};
}

}  // namespace quillet::config
