#pragma once

#include <filesystem>
#include <string_view>

namespace quillet::store {

/// The program's data folder, `$XDG_DATA_HOME/<identifier>` (by the desktop's rules, so the
/// same folder the web view keeps its data in).
std::filesystem::path dataDirectory(std::string_view identifier);

/// The settings database file inside the data folder.
std::filesystem::path databaseFile(std::string_view identifier);

}  // namespace quillet::store
