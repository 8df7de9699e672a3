#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::store {

/// Makes sure `directory` exists and only its owner may enter it: a missing one is created so
/// (its missing parents get the usual permissions), an existing one loses what others could
/// do. An error text when it cannot be created.
std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& directory);

/// Makes `file` and those of its companions (the file's name followed by each suffix) that
/// exist readable and writable by their owner alone; a file that cannot be changed stays as it
/// is.
void makeFilesPrivate(const std::filesystem::path& file,
                      std::span<const std::string_view> companionSuffixes);

}  // namespace quillet::store
