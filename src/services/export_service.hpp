#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/command_router.hpp"
#include "services/window_finder.hpp"

namespace quillet::services {

// The largest conversation the document may export, in UTF-8 bytes: several times the largest
// conversation the program keeps in practice, while still refusing a runaway text.
inline constexpr std::size_t kMaxExportBytes = 256u << 20;

/// The file name the save dialog proposes for the document's `suggested` name: one name, never
/// a path (a slash or a control character becomes "-"), not hidden, at most 200 bytes of whole
/// characters, and a fixed name when nothing usable is left.
std::string proposedFileName(std::string_view suggested);

/// Registers `conversation.export` {suggestedName, contents} → {saved}: asks in the desktop's
/// save dialog where to, then writes `contents` to the chosen file as a whole, off the main
/// loop. Answers {saved: false} when the user cancels; a write that fails is an error whose
/// text says why. The only path written is the one the user chose in the dialog.
void registerExportService(bridge::CommandRouter& router, WindowFinder findWindow);

}  // namespace quillet::services
