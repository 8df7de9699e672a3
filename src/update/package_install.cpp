#include "update/package_install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "update/archive_unpack.hpp"
#include "update/confined_folder.hpp"

extern char** environ;

namespace quillet::update {
namespace {

namespace fs = std::filesystem;

// Used when the previous directory's own bits cannot be read.
constexpr mode_t kFallbackDirMode = 0755;
constexpr const char* kTouchCommand = "touch";

Failure systemFailure(std::string_view action, const fs::path& path, int error = errno) {
  return fail(std::string(action) + " " + path.string() + ": " + std::strerror(error));
}

// A sibling of the install directory, so moving the directory there never crosses volumes.
Result<fs::path> createBackupDirectory(const fs::path& installDir) {
  std::string pattern = (installDir.parent_path() / kBackupPrefix).string() + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    return systemFailure("could not create a backup directory beside", installDir);
  }
  return fs::path(pattern);
}

Status moveAside(const fs::path& installDir, const fs::path& backup) {
  if (::rename(installDir.c_str(), backup.c_str()) == 0) return {};
  const Failure failure = systemFailure("could not move aside", installDir);
  ::rmdir(backup.c_str());
  return failure;
}

// Removes one written path, reaching it without following any link, so the removal stays inside
// the install directory whatever links the package left. Nothing is ever written through a
// link, so a path whose folder is now missing or a link is already gone.
Status removeWritten(int installFolder, const fs::path& installDir, const fs::path& path) {
  const fs::path relative = path.lexically_relative(installDir);
  // The install directory itself goes last, once everything in it is gone: its entry may come
  // after the files an archive puts in it, which are still there at its turn.
  if (relative.empty() || relative == ".") return {};
  FileDescriptor folder;
  const int error = openFolderBeneath(installFolder, relative.parent_path(), folder);
  if (error == ENOENT || error == ELOOP || error == ENOTDIR) return {};
  if (error != 0) return systemFailure("could not open", path.parent_path(), error);
  const std::string name = relative.filename().string();
  struct stat info {};
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Status() : Status(systemFailure("could not inspect", path));
  }
  const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(folder.get(), name.c_str(), flags) != 0 && errno != ENOENT) {
    return systemFailure("could not remove", path);
  }
  return {};
}

// Takes away what the installation wrote, newest first, and moves the backup back.
Status restore(const fs::path& installDir, const fs::path& backup, const UnpackProgress& progress) {
  // Absent when the directory could not even be created; then nothing was written in it.
  const FileDescriptor installFolder = openFolderItself(installDir);
  if (installFolder.valid()) {
    if (progress.partial) {
      if (Status removed = removeWritten(installFolder.get(), installDir, *progress.partial);
          !removed) {
        return removed;
      }
    }
    // A folder listed twice is removed where it was first made, once what lies in it is gone.
    std::map<fs::path, std::size_t> firstWritten;
    for (std::size_t i = 0; i < progress.written.size(); ++i) {
      firstWritten.emplace(progress.written[i], i);
    }
    for (std::size_t i = progress.written.size(); i-- > 0;) {
      if (firstWritten.at(progress.written[i]) != i) continue;
      if (Status removed = removeWritten(installFolder.get(), installDir, progress.written[i]);
          !removed) {
        return removed;
      }
    }
  }
  if (::rmdir(installDir.c_str()) != 0 && errno != ENOENT) {
    return systemFailure("could not remove", installDir);
  }
  if (::rename(backup.c_str(), installDir.c_str()) != 0) {
    return systemFailure("could not move the backup back to", installDir);
  }
  return {};
}

// Marks the directory as changed for whatever watches it; the outcome does not matter.
void touch(const fs::path& installDir) {
  std::vector<char*> argv = {const_cast<char*>(kTouchCommand),
                             const_cast<char*>(installDir.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, kTouchCommand, nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void removeBackup(const fs::path& backup) {
  std::error_code ignored;
  fs::remove_all(backup, ignored);
}

}  // namespace

Status installPackage(const fs::path& installDir, std::string_view package) {
  auto backup = createBackupDirectory(installDir);
  if (!backup) return backup.failure();
  if (Status moved = moveAside(installDir, *backup); !moved) return moved;

  // The new directory keeps the access the user gave the previous one.
  struct stat previous {};
  const mode_t mode =
      ::stat(backup->c_str(), &previous) == 0 ? previous.st_mode & 0777 : kFallbackDirMode;
  UnpackProgress progress;
  Status installed;
  if (::mkdir(installDir.c_str(), mode) != 0 || ::chmod(installDir.c_str(), mode) != 0) {
    installed = systemFailure("could not create", installDir);
  } else {
    installed = unpackArchive(package, installDir, progress);
  }
  if (!installed) {
    if (Status restored = restore(installDir, *backup, progress); !restored) {
      return fail(restored.error() + " (while undoing a failed installation: " + installed.error() +
                  "); the previous installation is kept in " + backup->string());
    }
    return installed;
  }
  touch(installDir);
  removeBackup(*backup);
  return {};
}

}  // namespace quillet::update
