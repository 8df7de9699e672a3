#include "store/private_directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quillet::store {
namespace {

constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kOwnerOnlyFile = S_IRUSR | S_IWUSR;

// Takes away what others may do with an existing path. Failing leaves it usable as it was (a
// read-only disk, a folder someone else owns), so that is not worth refusing the data over.
void restrictMode(const std::filesystem::path& path, mode_t mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & kPermissionBits) != mode) {
    (void)::chmod(path.c_str(), mode);
  }
}

}  // namespace

std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) {
    // A restored backup or an older build may have left it open to every local user.
    restrictMode(directory, S_IRWXU);
    return std::nullopt;
  }
  if (directory.has_parent_path()) {
    std::filesystem::create_directories(directory.parent_path(), error);
    if (error) return error.message();
  }
  // Created with its final mode at once, so the folder is never briefly open to others.
  if (::mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) return std::strerror(errno);
  if (!std::filesystem::is_directory(directory, error)) return "something else stands in its place";
  restrictMode(directory, S_IRWXU);
  return std::nullopt;
}

void makeFilesPrivate(const std::filesystem::path& file,
                      std::span<const std::string_view> companionSuffixes) {
  restrictMode(file, kOwnerOnlyFile);
  for (const std::string_view suffix : companionSuffixes) {
    restrictMode(file.string() + std::string(suffix), kOwnerOnlyFile);
  }
}

}  // namespace quillet::store
