#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace quillet::update::testing {

// One entry of a test archive, written exactly as given (hostile paths included).
struct ArchiveEntry {
  enum class Kind { Folder, File, Symlink, HardLink, Fifo, CharDevice };
  Kind kind = Kind::File;
  std::string path;
  std::string content;  // file content
  std::string target;   // link target
  mode_t mode = 0644;
  std::time_t mtime = 1700000000;
};

/// A tar archive of `entries`, gzip-compressed unless `gzip` is false.
std::string buildArchive(const std::vector<ArchiveEntry>& entries, bool gzip = true);

/// Entries for a folder tree: a top folder and, beneath it, a file per (path, content) pair.
ArchiveEntry folder(std::string path, mode_t mode = 0755);
ArchiveEntry file(std::string path, std::string content, mode_t mode = 0644);
ArchiveEntry symlink(std::string path, std::string target);

}  // namespace quillet::update::testing
