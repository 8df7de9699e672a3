#pragma once

#include <filesystem>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

// The file that marks a directory as a self-contained install of this program. Only such a
// directory is ever replaced by an update: never a build tree or a system directory.
inline constexpr std::string_view kInstallMarkerName = ".quillet-install";

/// The path of the running executable; the failure is the operating system's message.
Result<std::filesystem::path> currentExecutable();

/// The install directory of `executable`: its parent, when that holds the marker file.
Result<std::filesystem::path> findInstallLocation(const std::filesystem::path& executable);

}  // namespace quillet::update
