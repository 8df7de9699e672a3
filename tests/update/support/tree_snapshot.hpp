#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace quillet::update::testing {

// Everything about a directory tree that an installation may change: per relative path, its
// kind, permission bits, content or link target, and modification time.
using TreeSnapshot = std::map<std::string, std::string>;

/// Records the tree under `root`, `root` itself included.
TreeSnapshot snapshotTree(const std::filesystem::path& root);

}  // namespace quillet::update::testing
