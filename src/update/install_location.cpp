/*
 * Locates the running program through /proc and accepts its directory as an install only if a
 * regular marker file lies in it.
 */
#include "update/install_location.hpp"

#include <system_error>

namespace quillet::update {

Result<std::filesystem::path> currentExecutable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("could not find the running executable: " + error.message());
  return path;
}

Result<std::filesystem::path> findInstallLocation(const std::filesystem::path& executable) {
  const std::filesystem::path directory = executable.parent_path();
  // A bare file name has no parent, and a program directly under / would make the root the install
  // directory.
  if (directory.empty() || directory == directory.root_path()) {
    return fail("Failed to determine updater package extract path.");
  }
  std::error_code error;
  // Links are resolved here, so callers get the real directory and not a link to it.
  const auto resolved = std::filesystem::canonical(directory, error);
  if (error) return fail("could not resolve " + directory.string() + ": " + error.message());
  // A lookup that fails also counts as no marker.
  if (!std::filesystem::is_regular_file(resolved / kInstallMarkerName, error)) {
    return fail("the program at " + executable.string() + " is not in an install directory (no " +
                std::string(kInstallMarkerName) + " beside it), so it is never updated in place");
  }
  return resolved;
}

}  // namespace quillet::update
