#include "services/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quillet::services {
namespace {

// Closes its descriptor once; close() is checked where it may report a failed write-back.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The staging file's name beside the target: hidden, and unique through O_EXCL retries.
constexpr const char* kStagingSuffix = ".part-";
constexpr int kStagingAttempts = 100;

std::string reason(int error) { return std::generic_category().message(error); }

std::string quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

bool writeAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens a staging file in `folder` that did not exist before; -1 with errno set otherwise.
int createStagingFile(const std::filesystem::path& folder, const std::string& name,
                      std::string& stagingPath) {
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    stagingPath = (folder / ("." + name + kStagingSuffix + std::to_string(::getpid()) + "-" +
                             std::to_string(attempt)))
                      .string();
    // 0666 less the umask, as any program's new file; O_NOFOLLOW and O_EXCL never write
    // through a link or into someone else's file.
    const int fd =
        ::open(stagingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes the rename itself survive a crash; a folder that cannot be synced loses nothing else.
void syncFolder(const std::filesystem::path& folder) {
  OwnedDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::optional<std::string> replaceFileContents(const std::string& path, std::string_view contents) {
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = target.filename().string();
  if (name.empty()) return "cannot save to " + quoted(path) + ": it names no file";

  struct stat existing {};
  const bool replacing = ::lstat(path.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) {
    return "cannot save to " + quoted(path) + ": it is a folder";
  }

  std::string stagingPath;
  OwnedDescriptor fd(createStagingFile(folder, name, stagingPath));
  if (!fd.valid()) {
    return "cannot write in the folder " + quoted(folder.string()) + ": " + reason(errno);
  }
  const auto fail = [&stagingPath](std::string text) {
    ::unlink(stagingPath.c_str());
    return std::optional<std::string>(std::move(text));
  };
  if (replacing && S_ISREG(existing.st_mode)) {
    // Best effort: a file kept private stays private, but a foreign owner's mode cannot be set.
    ::fchmod(fd.get(), existing.st_mode & 07777);
  }
  if (!writeAll(fd.get(), contents) || ::fsync(fd.get()) != 0 || !fd.close()) {
    const int error = errno;
    return fail("cannot write " + quoted(path) + ": " + reason(error));
  }
  if (::rename(stagingPath.c_str(), path.c_str()) != 0) {
    const int error = errno;
    return fail("cannot replace " + quoted(path) + ": " + reason(error));
  }
  syncFolder(folder);
  return std::nullopt;
}

}  // namespace quillet::services
