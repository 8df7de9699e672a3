#include "update/confined_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::update {
namespace {

// O_PATH: the folder is only ever a starting point for *at calls, so no read access is needed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileDescriptor::close() { return ::close(std::exchange(fd_, -1)) == 0; }

FileDescriptor openFolderItself(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), kFolderFlags));
}

int openFolderBeneath(int root, const std::filesystem::path& relative, FileDescriptor& folder) {
  FileDescriptor current(::openat(root, ".", kFolderFlags));
  if (!current.valid()) return errno;
  for (const auto& component : relative) {
    const std::string& name = component.native();
    if (name.empty() || name == ".") continue;
    // A parent step could leave `root`; the paths given here never hold one.
    if (name == "..") return EXDEV;
    FileDescriptor next(::openat(current.get(), name.c_str(), kFolderFlags));
    if (!next.valid()) return errno;
    current = std::move(next);
  }
  folder = std::move(current);
  return 0;
}

}  // namespace quillet::update
