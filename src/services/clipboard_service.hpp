#pragma once

#include <cstddef>

#include "bridge/command_router.hpp"
#include "services/window_finder.hpp"

namespace quillet::services {

// The largest text the document may put on the clipboard, in UTF-8 bytes: far beyond any
// answer, short of what would stall the desktop's clipboard transfers.
inline constexpr std::size_t kMaxClipboardBytes = 64u << 20;

/// Registers `clipboard.write` {text} → null: puts the text on the desktop's clipboard through
/// the calling window. A text over kMaxClipboardBytes is refused with a text saying so.
void registerClipboardService(bridge::CommandRouter& router, WindowFinder findWindow);

}  // namespace quillet::services
