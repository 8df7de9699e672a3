#include "store/private_directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quillet::store {

std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return std::nullopt;
  if (directory.has_parent_path()) {
    std::filesystem::create_directories(directory.parent_path(), error);
    if (error) return error.message();
  }
  // Created with its final mode at once, so the folder is never briefly open to others.
  if (::mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) return std::strerror(errno);
  if (!std::filesystem::is_directory(directory, error)) return "something else stands in its place";
  return std::nullopt;
}

}  // namespace quillet::store
