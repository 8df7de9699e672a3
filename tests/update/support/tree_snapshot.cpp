/*
 * Walks a directory tree and turns its entries into strings of metadata and content, so that two
 * snapshots can be compared with ==.
 */
#include "support/tree_snapshot.hpp"

#include <sys/stat.h>

#include "support/minisign_key.hpp"

namespace quillet::update::testing {
namespace {

std::string describe(const std::filesystem::path& path) {
  struct stat info {};
  // lstat examines a link itself, so a dangling link is still recorded, with its target.
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  std::string text = "mode=" + std::to_string(info.st_mode) +
                     " mtime=" + std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec);
  if (S_ISLNK(info.st_mode)) text += " link=" + std::filesystem::read_symlink(path).string();
  if (S_ISREG(info.st_mode)) text += " content=" + readFileBytes(path);
  return text;
}

}  // namespace

TreeSnapshot snapshotTree(const std::filesystem::path& root) {
  TreeSnapshot snapshot;
  // The iterator below does not yield the root, and by default it does not descend through
  // directory links.
  snapshot["."] = describe(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    snapshot[std::filesystem::relative(entry.path(), root).string()] = describe(entry.path());
  }
  return snapshot;
}

}  // namespace quillet::update::testing
