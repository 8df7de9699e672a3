#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::store {

/// Makes sure `directory` exists; a missing one is created readable by its owner alone (its
/// missing parents get the usual permissions). An error text when that fails.
std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& directory);

}  // namespace quillet::store
