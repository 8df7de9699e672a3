#pragma once

#include <filesystem>
#include <utility>

namespace quillet::update {

// A descriptor closed exactly once; close() reports write-back failures, so callers that wrote
// through it check it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool close();

 private:
  int fd_ = -1;
};

/// Opens the folder `path` itself, refusing a link in its place.
FileDescriptor openFolderItself(const std::filesystem::path& path);

/// Opens the folder `relative` beneath the folder open as `root`, one component at a time and
/// never through a link, so the folder reached is really inside `root`. An empty path opens
/// `root` again. Returns the errno of the failing step: ENOENT for a missing component, ELOOP or
/// ENOTDIR for one that is a link or not a folder.
int openFolderBeneath(int root, const std::filesystem::path& relative, FileDescriptor& folder);

}  // namespace quillet::update
