#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::services {

/// Writes `contents` to the file at `path`: into a new hidden file in the same folder first,
/// flushed to the disk, then renamed over `path`, so `path` holds either its old contents or
/// all of the new ones, never a part. An existing file's permissions are kept; a new file gets
/// the user's default ones. Returns none on success, else a text for the user that names the
/// step and the system's reason; nothing is left behind on failure.
std::optional<std::string> replaceFileContents(const std::string& path, std::string_view contents);

}  // namespace quillet::services
