#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "update/result.hpp"

namespace quillet::update {

// What an unpacking has put on disk so far, so that a failed installation can take it away.
struct UnpackProgress {
  // Destinations of the entries unpacked completely, in order.
  std::vector<std::filesystem::path> written;
  // The destination of the entry that failed after it had started to be written.
  std::optional<std::filesystem::path> partial;
};

/// Where an archive entry lands: its path without the first component, joined to `root`.
/// Refuses a path with a parent-directory component.
Result<std::filesystem::path> entryDestination(const std::filesystem::path& root,
                                               std::string_view entryPath);

/// Unpacks a gzip-compressed tar archive held in memory into the existing directory `root`
/// (a canonical path): folders, regular files with their permission bits (without setuid,
/// setgid and sticky) and modification time, symbolic links, and hard links to files already
/// unpacked. Nothing is written through a link, and no link may lead outside `root`; any other
/// entry kind fails.
Status unpackArchive(std::string_view archive, const std::filesystem::path& root,
                     UnpackProgress& progress);

}  // namespace quillet::update
