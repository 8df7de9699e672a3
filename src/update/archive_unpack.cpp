#include "update/archive_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "update/confined_folder.hpp"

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

Failure systemFailure(std::string_view action, const fs::path& path, int error = errno) {
  return fail(std::string(action) + " " + path.string() + ": " + std::strerror(error));
}

Failure archiveFailure(archive* reader) {
  const char* text = archive_error_string(reader);
  return fail(std::string("could not read the update package: ") +
              (text ? text : "unknown archive error"));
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

// Where an entry is written: its folder, reached from the install directory without passing
// through any link, and its own name in that folder.
struct Placement {
  FileDescriptor folder;
  std::string name;
  fs::path destination;
};

Result<Placement> place(int root, const fs::path& rootPath, const fs::path& relative,
                        std::string_view entryPath) {
  Placement placement{FileDescriptor(), relative.filename().string(), rootPath / relative};
  // Beyond this no other program could open the file by its path, and each entry's folder is
  // reached one component at a time, so the length also bounds that walk.
  if (placement.destination.native().size() >= PATH_MAX) {
    return fail("refused the archive entry " + std::string(entryPath) + ": its path is too long");
  }
  const int error = openFolderBeneath(root, relative.parent_path(), placement.folder);
  if (error == ENOENT) {
    return fail("could not unpack " + std::string(entryPath) + ": its folder " +
                placement.destination.parent_path().string() + " does not exist");
  }
  if (error == ELOOP || error == ENOTDIR) {
    // Following a link here could put the file anywhere, and the restore after a failure
    // would follow it too.
    return fail("refused the archive entry " + std::string(entryPath) +
                ": its folder is reached through a link or a file");
  }
  if (error != 0)
    return systemFailure("could not open", placement.destination.parent_path(), error);
  return placement;
}

// Makes room for a new non-folder: what is there is replaced, but a folder is never removed,
// so a folder once made stays a folder for the rest of the unpacking.
Status clearForFile(const Placement& at) {
  struct stat info {};
  if (::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Status() : Status(systemFailure("could not inspect", at.destination));
  }
  if (S_ISDIR(info.st_mode)) {
    return fail("could not unpack " + at.destination.string() + ": a folder is in the way");
  }
  if (::unlinkat(at.folder.get(), at.name.c_str(), 0) != 0) {
    return systemFailure("could not replace", at.destination);
  }
  return {};
}

Status writeFolder(const Placement& at) {
  if (::mkdirat(at.folder.get(), at.name.c_str(), kNewFolderMode) == 0) return {};
  struct stat info {};
  if (errno == EEXIST &&
      ::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode)) {
    return {};
  }
  return systemFailure("could not create the folder", at.destination);
}

Status writeFile(archive* reader, archive_entry* entry, const Placement& at,
                 UnpackProgress& progress) {
  if (Status cleared = clearForFile(at); !cleared) return cleared;
  // O_NOFOLLOW and O_EXCL: the file is created here, never reached through a link.
  FileDescriptor file(::openat(at.folder.get(), at.name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
  if (!file.valid()) return systemFailure("could not create", at.destination);
  progress.partial = at.destination;

  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archiveFailure(reader);
    // Sparse entries leave holes between blocks.
    if (::lseek(file.get(), offset, SEEK_SET) < 0)
      return systemFailure("could not write", at.destination);
    const char* bytes = static_cast<const char*>(block);
    while (size > 0) {
      const ssize_t written = ::write(file.get(), bytes, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return systemFailure("could not write", at.destination);
      }
      bytes += written;
      size -= static_cast<size_t>(written);
    }
  }
  const la_int64_t length = archive_entry_size(entry);
  if (::ftruncate(file.get(), length) != 0) return systemFailure("could not write", at.destination);
  if (::fchmod(file.get(), archive_entry_perm(entry) & kPermissionBits) != 0) {
    return systemFailure("could not set the permissions of", at.destination);
  }
  const timespec times[2] = {{0, UTIME_NOW},
                             {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
  if (::futimens(file.get(), times) != 0) {
    return systemFailure("could not set the modification time of", at.destination);
  }
  if (!file.close()) return systemFailure("could not write", at.destination);
  return {};
}

// Whether a link in the folder `position` (relative to the install directory) with this target
// can only ever lead inside the install directory, whatever later entries add. A parent step is
// taken only from a real folder, whose own parent is fixed because folders are never replaced;
// once the target passes something that is not a real folder yet (a link, a file, a name still
// missing), the rest may only descend, and every link it may meet obeys the same rule.
bool staysInside(int root, fs::path position, const fs::path& target) {
  if (target.is_absolute()) return false;
  bool physical = true;
  for (const auto& component : target) {
    const std::string& name = component.native();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!physical || position.empty()) return false;
      position = position.parent_path();
      continue;
    }
    if (!physical) continue;
    // Every component of `position` is a real folder already, so only the last one can be a
    // link here, and the lookup does not follow it.
    struct stat info {};
    const fs::path next = position / name;
    if (::fstatat(root, next.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      position = next;
    } else {
      physical = false;
    }
  }
  return true;
}

Status writeSymlink(archive_entry* entry, int root, const fs::path& relative, const Placement& at,
                    UnpackProgress& progress) {
  const char* target = archive_entry_symlink(entry);
  if (!target || target[0] == '\0') {
    return fail("could not unpack " + at.destination.string() + ": the link has no target");
  }
  // The installed program must never reach outside its own directory through a link.
  if (!staysInside(root, relative.parent_path(), fs::path(target))) {
    return fail("refused the link " + at.destination.string() + " -> " + target +
                ": it may lead outside the install directory");
  }
  if (Status cleared = clearForFile(at); !cleared) return cleared;
  if (::symlinkat(target, at.folder.get(), at.name.c_str()) != 0) {
    return systemFailure("could not create the link", at.destination);
  }
  progress.partial = at.destination;
  return {};
}

Status writeHardLink(int root, const fs::path& rootPath, const char* linkTarget,
                     const Placement& at) {
  const auto refuse = [&] {
    return fail("refused the hard link " + at.destination.string() + " -> " + linkTarget +
                ": it must name a file unpacked before it inside the install directory");
  };
  auto targetRelative = relativePart(linkTarget);
  if (!targetRelative) return targetRelative.failure();
  if (targetRelative->empty()) return refuse();
  auto target = place(root, rootPath, *targetRelative, linkTarget);
  struct stat info {};
  if (!target ||
      ::fstatat(target->folder.get(), target->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return refuse();
  }
  if (Status cleared = clearForFile(at); !cleared) return cleared;
  // Flags 0: a link in the target's place is not followed (and was refused above anyway).
  if (::linkat(target->folder.get(), target->name.c_str(), at.folder.get(), at.name.c_str(), 0) !=
      0) {
    return systemFailure("could not create the hard link", at.destination);
  }
  return {};
}

Status unpackEntry(archive* reader, archive_entry* entry, int root, const fs::path& rootPath,
                   UnpackProgress& progress) {
  const char* entryPath = archive_entry_pathname(entry);
  if (!entryPath) return fail("could not read the path of an archive entry");
  auto relative = relativePart(entryPath);
  if (!relative) return relative.failure();

  const mode_t kind = archive_entry_filetype(entry);
  const char* hardLink = archive_entry_hardlink(entry);
  if (relative->empty()) {
    // The top folder is the install directory, made empty before unpacking began.
    if (kind != AE_IFDIR || hardLink) {
      return fail("refused the archive entry " + std::string(entryPath) +
                  ": the top entry must be a folder");
    }
    progress.written.push_back(rootPath);
    return {};
  }

  auto at = place(root, rootPath, *relative, entryPath);
  if (!at) return at.failure();
  Status unpacked;
  if (hardLink) {
    unpacked = writeHardLink(root, rootPath, hardLink, *at);
  } else if (kind == AE_IFDIR) {
    unpacked = writeFolder(*at);
  } else if (kind == AE_IFREG) {
    unpacked = writeFile(reader, entry, *at, progress);
  } else if (kind == AE_IFLNK) {
    unpacked = writeSymlink(entry, root, *relative, *at, progress);
  } else {
    unpacked = fail("refused the archive entry " + std::string(entryPath) +
                    ": the installer does not write entries of this kind");
  }
  if (!unpacked) return unpacked;
  progress.partial.reset();
  progress.written.push_back(at->destination);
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
  const FileDescriptor rootFolder = openFolderItself(root);
  if (!rootFolder.valid()) return systemFailure("could not open", root);
  std::size_t entries = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archiveFailure(reader.get());
    ++entries;
    if (Status unpacked = unpackEntry(reader.get(), entry, rootFolder.get(), root, progress);
        !unpacked) {
      return unpacked;
    }
  }
  if (entries == 0) return fail("could not read the update package: it holds no files");
  return {};
}

}  // namespace quillet::update
