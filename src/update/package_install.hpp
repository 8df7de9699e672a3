#pragma once

#include <filesystem>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

// The name every backup directory starts with; six random characters follow.
inline constexpr std::string_view kBackupPrefix = ".quillet-backup-";

/// Replaces the contents of the install directory `installDir` (a canonical path) with the
/// package's, keeping the previous contents in a sibling backup directory until the new ones
/// are complete. On failure the previous directory is put back; if even that fails, the
/// backup is kept and the failure text says where.
Status installPackage(const std::filesystem::path& installDir, std::string_view package);

}  // namespace quillet::update
