#include "update/archive_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace quillet::update {
namespace {

namespace fs = std::filesystem;

// Only the permission bits for owner, group and others are restored.
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kNewFolderMode = 0755;
constexpr mode_t kNewFileMode = 0600;

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

// Closes a descriptor exactly once; close() reports write-back failures, so it is checked.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

Failure systemFailure(std::string_view action, const fs::path& path, int error = errno) {
  return fail(std::string(action) + " " + path.string() + ": " + std::strerror(error));
}

Failure archiveFailure(archive* reader) {
  const char* text = archive_error_string(reader);
  return fail(std::string("could not read the update package: ") +
              (text ? text : "unknown archive error"));
}

bool isInside(const fs::path& path, const fs::path& root) {
  const auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The components of an entry path after its top folder; empty and "." components vanish.
Result<fs::path> relativePart(std::string_view entryPath) {
  fs::path relative;
  bool first = true;
  std::size_t start = 0;
  while (start <= entryPath.size()) {
    const std::size_t slash = entryPath.find('/', start);
    const std::string_view component = entryPath.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    start = slash == std::string_view::npos ? entryPath.size() + 1 : slash + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      return fail("refused the archive entry " + std::string(entryPath) +
                  ": it leads out of its folder");
    }
    if (first) {
      first = false;
      continue;
    }
    relative /= fs::path(component);
  }
  return relative;
}

// The destination's folder, links followed, must be `root` or lie under it.
Status checkParentInside(const fs::path& destination, const fs::path& root,
                         std::string_view entryPath) {
  std::error_code error;
  const fs::path parent = fs::canonical(destination.parent_path(), error);
  if (error) {
    return fail("could not unpack " + std::string(entryPath) + ": its folder " +
                destination.parent_path().string() + " does not exist");
  }
  if (!isInside(parent, root)) {
    return fail("refused the archive entry " + std::string(entryPath) +
                ": it would be written outside the install directory");
  }
  return {};
}

// Makes room for a new non-folder: what is there is replaced, but a folder is never removed.
Status clearForFile(const fs::path& destination) {
  struct stat info {};
  if (::lstat(destination.c_str(), &info) != 0) {
    return errno == ENOENT ? Status() : Status(systemFailure("could not inspect", destination));
  }
  if (S_ISDIR(info.st_mode)) {
    return fail("could not unpack " + destination.string() + ": a folder is in the way");
  }
  if (::unlink(destination.c_str()) != 0) return systemFailure("could not replace", destination);
  return {};
}

Status writeFolder(const fs::path& destination) {
  if (::mkdir(destination.c_str(), kNewFolderMode) == 0) return {};
  struct stat info {};
  if (errno == EEXIST && ::lstat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return {};
  }
  return systemFailure("could not create the folder", destination);
}

Status writeFile(archive* reader, archive_entry* entry, const fs::path& destination,
                 UnpackProgress& progress) {
  if (Status cleared = clearForFile(destination); !cleared) return cleared;
  // O_NOFOLLOW and O_EXCL: the file is created here, never reached through a link.
  FileDescriptor file(::open(destination.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
  if (file.get() < 0) return systemFailure("could not create", destination);
  progress.partial = destination;

  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archiveFailure(reader);
    // Sparse entries leave holes between blocks.
    if (::lseek(file.get(), offset, SEEK_SET) < 0)
      return systemFailure("could not write", destination);
    const char* bytes = static_cast<const char*>(block);
    while (size > 0) {
      const ssize_t written = ::write(file.get(), bytes, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return systemFailure("could not write", destination);
      }
      bytes += written;
      size -= static_cast<size_t>(written);
    }
  }
  const la_int64_t length = archive_entry_size(entry);
  if (::ftruncate(file.get(), length) != 0) return systemFailure("could not write", destination);
  if (::fchmod(file.get(), archive_entry_perm(entry) & kPermissionBits) != 0) {
    return systemFailure("could not set the permissions of", destination);
  }
  const timespec times[2] = {{0, UTIME_NOW},
                             {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
  if (::futimens(file.get(), times) != 0) {
    return systemFailure("could not set the modification time of", destination);
  }
  if (!file.close()) return systemFailure("could not write", destination);
  return {};
}

Status writeSymlink(archive_entry* entry, const fs::path& destination, const fs::path& root,
                    UnpackProgress& progress) {
  const char* target = archive_entry_symlink(entry);
  if (!target || target[0] == '\0') {
    return fail("could not unpack " + destination.string() + ": the link has no target");
  }
  // A link may only point into the install directory, so a later entry cannot be written
  // through it and the installed program never reaches outside its own directory.
  const fs::path targetPath(target);
  std::error_code error;
  const fs::path parent = fs::canonical(destination.parent_path(), error);
  if (error) return systemFailure("could not resolve", destination.parent_path(), error.value());
  const fs::path resolved = (parent / targetPath).lexically_normal();
  if (targetPath.is_absolute() || !isInside(resolved, root)) {
    return fail("refused the link " + destination.string() + " -> " + target +
                ": it points outside the install directory");
  }
  if (Status cleared = clearForFile(destination); !cleared) return cleared;
  if (::symlink(target, destination.c_str()) != 0) {
    return systemFailure("could not create the link", destination);
  }
  progress.partial = destination;
  return {};
}

Status writeHardLink(const char* linkTarget, const fs::path& destination, const fs::path& root) {
  auto targetRelative = relativePart(linkTarget);
  if (!targetRelative) return targetRelative.failure();
  const fs::path target = root / *targetRelative;
  std::error_code error;
  const fs::path resolved = fs::canonical(target, error);
  struct stat info {};
  if (error || !isInside(resolved, root) || ::lstat(resolved.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return fail("refused the hard link " + destination.string() + " -> " + linkTarget +
                ": it must name a file unpacked before it inside the install directory");
  }
  if (Status cleared = clearForFile(destination); !cleared) return cleared;
  if (::link(resolved.c_str(), destination.c_str()) != 0) {
    return systemFailure("could not create the hard link", destination);
  }
  return {};
}

Status unpackEntry(archive* reader, archive_entry* entry, const fs::path& root,
                   UnpackProgress& progress) {
  const char* entryPath = archive_entry_pathname(entry);
  if (!entryPath) return fail("could not read the path of an archive entry");
  auto destination = entryDestination(root, entryPath);
  if (!destination) return destination.failure();
  const bool isRoot = *destination == root;
  if (!isRoot) {
    if (Status inside = checkParentInside(*destination, root, entryPath); !inside) return inside;
  }

  const mode_t kind = archive_entry_filetype(entry);
  Status unpacked;
  if (const char* hardLink = archive_entry_hardlink(entry); hardLink && !isRoot) {
    unpacked = writeHardLink(hardLink, *destination, root);
  } else if (kind == AE_IFDIR) {
    unpacked = writeFolder(*destination);
  } else if (kind == AE_IFREG && !isRoot) {
    unpacked = writeFile(reader, entry, *destination, progress);
  } else if (kind == AE_IFLNK && !isRoot) {
    unpacked = writeSymlink(entry, *destination, root, progress);
  } else {
    unpacked = fail("refused the archive entry " + std::string(entryPath) +
                    ": the installer does not write entries of this kind there");
  }
  if (!unpacked) return unpacked;
  progress.partial.reset();
  progress.written.push_back(*destination);
  return {};
}

}  // namespace

Result<fs::path> entryDestination(const fs::path& root, std::string_view entryPath) {
  auto relative = relativePart(entryPath);
  if (!relative) return relative.failure();
  return relative->empty() ? root : root / *relative;
}

Status unpackArchive(std::string_view archiveBytes, const fs::path& root,
                     UnpackProgress& progress) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("could not read the update package: out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), archiveBytes.data(), archiveBytes.size()) !=
      ARCHIVE_OK) {
    return archiveFailure(reader.get());
  }
  // The package must be gzip-compressed, not merely some tar archive.
  if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return fail("could not read the update package: it is not gzip-compressed");
  }
  std::size_t entries = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archiveFailure(reader.get());
    ++entries;
    if (Status unpacked = unpackEntry(reader.get(), entry, root, progress); !unpacked) {
      return unpacked;
    }
  }
  if (entries == 0) return fail("could not read the update package: it holds no files");
  return {};
}

}  // namespace quillet::update
