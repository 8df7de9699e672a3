/*
 * Installs archives built in memory over a small existing installation and compares the file tree
 * before and after. The fixture creates a parent directory with the installation and an `outside`
 * folder next to it, which no package may touch. A good package must replace the whole directory,
 * while a refused or broken one must leave contents, neighbours and times as they were. Snapshots
 * taken just before an install serve as the reference. The last test checks by itself how an
 * entry's path is mapped to its destination, without touching the disk.
 */
#include "update/package_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "support/archive_builder.hpp"
#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "update/archive_unpack.hpp"

namespace quillet::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::buildArchive;
using testing::file;
using testing::folder;
using testing::readFileBytes;
using testing::snapshotTree;
using testing::symlink;
using testing::TempDir;
using Kind = ArchiveEntry::Kind;

mode_t modeOf(const fs::path& path) {
  // lstat describes a link itself, not its target; the mask drops the file type but keeps
  // set-user-id, which the good-package test looks for.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class PackageInstallTest : public ::testing::Test {
 protected:
  PackageInstallTest() {
    fs::create_directories(installDir / "bin");
    std::ofstream(installDir / "bin" / "quillet") << "old program";
    std::ofstream(installDir / "old.txt") << "old data";
    std::ofstream(installDir / ".quillet-install") << "";
    fs::create_symlink("bin/quillet", installDir / "current");
    // Set explicitly, because the mode of a newly written file depends on the umask of whoever
    // runs the test.
    fs::permissions(installDir / "bin" / "quillet", fs::perms(0755));
    std::ofstream(outside / "secret") << "outside";
    std::ofstream(outside / "notes.txt") << "the user's notes";
  }

  // Everything beside and beneath the install directory, except the parent's own time, which
  // creating and removing the backup directory changes.
  testing::TreeSnapshot parentSnapshot() const {
    auto snapshot = snapshotTree(parent.path());
    // "." is the parent directory's own entry; a leftover backup would still show up under its own
    // name.
    snapshot.erase(".");
    return snapshot;
  }

  // Nothing but the install directory and the outside folder may be left beside it.
  std::vector<std::string> siblings() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir parent;
  fs::path installDir = parent / "quillet";
  // The comma expression creates the folder first and then yields its path. `parent` has to be
  // declared above it, as members are initialised in that order.
  fs::path outside = (fs::create_directory(parent / "outside"), parent / "outside");
};

TEST_F(PackageInstallTest, AGoodPackageReplacesTheDirectory) {
  // The two seconds of slack allow for file times that are coarser than the clock or lag behind
  // it.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  // The top folder's name is dropped on unpacking, so "quillet-2.0.0/readme" lands at "readme".
  // The hard link names its target by the full archive path, top folder included, while the
  // symbolic links are relative to their own place. The last entry has an empty and a "."
  // component and must still end up as "bin/icons".
  const std::string package = buildArchive({
      folder("quillet-2.0.0/"),
      folder("quillet-2.0.0/bin/"),
      file("quillet-2.0.0/bin/quillet", "new program", 04755),
      file("quillet-2.0.0/readme", "notes", 0640),
      file("quillet-2.0.0/.quillet-install", ""),
      symlink("quillet-2.0.0/current", "bin/quillet"),
      // Links may climb from a real folder, and may name what later entries bring.
      symlink("quillet-2.0.0/bin/libq", "../lib/libq.so.1"),
      folder("quillet-2.0.0/lib/"),
      file("quillet-2.0.0/lib/libq.so.1", "library"),
      symlink("quillet-2.0.0/lib/libq.so", "./libq.so.1"),
      {Kind::HardLink, "quillet-2.0.0/bin/quillet-alias", "", "quillet-2.0.0/bin/quillet"},
      folder("quillet-2.0.0/./bin//icons/"),
  });
  // An unusual mode, so that the check after the install shows that the directory's own
  // permissions are carried over to the new one.
  fs::permissions(installDir, fs::perms(0750));
  const Status status = installPackage(installDir, package);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(modeOf(installDir), 0750u);

  EXPECT_EQ(readFileBytes(installDir / "bin" / "quillet"), "new program");
  EXPECT_EQ(readFileBytes(installDir / "bin" / "quillet-alias"), "new program");
  EXPECT_EQ(readFileBytes(installDir / "readme"), "notes");
  // The old directory is replaced and not merged: a file the package does not bring is gone.
  EXPECT_FALSE(fs::exists(installDir / "old.txt"));
  EXPECT_TRUE(fs::is_directory(installDir / "bin" / "icons"));
  EXPECT_EQ(fs::read_symlink(installDir / "current"), "bin/quillet");
  // Reading follows the link, so this shows that it leads to a file that came later in the
  // archive.
  EXPECT_EQ(readFileBytes(installDir / "bin" / "libq"), "library");
  EXPECT_EQ(readFileBytes(installDir / "lib" / "libq.so"), "library");
  // Set-user-id is dropped; the other bits and the archive's time are kept.
  EXPECT_EQ(modeOf(installDir / "bin" / "quillet"), 0755u);
  EXPECT_EQ(modeOf(installDir / "readme"), 0640u);
  EXPECT_EQ(
      fs::last_write_time(installDir / "readme"),
      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1700000000)));
  // The directory itself was touched, and the backup is gone.
  EXPECT_GE(fs::file_time_type::clock::to_sys(fs::last_write_time(installDir)), before);
  EXPECT_EQ(siblings(), (std::vector<std::string>{"outside", "quillet"}));
}

// Several packages end in a fifo, which is refused. By then the earlier entries have been
// unpacked, so these cases test undoing a half-finished install and not just an early refusal.
TEST_F(PackageInstallTest, RefusedOrBrokenPackagesRestoreThePreviousDirectory) {
  // A sound archive, used below cut in half, so that unpacking starts on valid data and then runs
  // out.
  const std::string good =
      buildArchive({folder("top/"), file("top/a", "a"), folder("top/d/"), file("top/d/b", "b")});
  // Folders nested past the longest path the system accepts.
  std::vector<ArchiveEntry> tooDeep = {folder("top/")};
  // Each round adds 251 characters to the 3 of "top", so 17 rounds reach 4270. A single name of
  // 250 stays within the usual limit of 255, which leaves the total length as the reason for
  // refusal.
  for (std::string path = "top"; path.size() < 4200;) {
    path += "/" + std::string(250, 'n');
    tooDeep.push_back(folder(path + "/"));
  }
  // The last folder's path ends in a slash, so adding "f" puts the file inside the deepest folder.
  tooDeep.push_back(file(tooDeep.back().path + "f", "deep"));
  // The links through "b" show why a target cannot be judged by its text. In "b/../outside/secret"
  // the "b/.." seems to cancel out and leave a path inside the directory. But "b" points to ".",
  // the directory itself, so ".." climbs to its parent and reaches the real outside folder. The
  // order of the two links is swapped in one case, because at the time "e" is unpacked "b" does
  // not exist yet and nothing on disk gives the escape away.
  const std::pair<const char*, std::string> cases[] = {
      {"parent component after the top folder",
       buildArchive({folder("top/"), file("top/a", "a"), file("top/../escape", "x")})},
      {"parent component deeper down",
       buildArchive({folder("top/"), folder("top/d/"), file("top/d/../../escape", "x")})},
      {"absolute symlink escape",
       buildArchive({folder("top/"), symlink("top/link", outside.string()),
                     file("top/link/secret", "overwritten")})},
      {"relative symlink escape",
       buildArchive({folder("top/"), symlink("top/link", "../outside")})},
      {"symlink escaping through a link to its own folder",
       buildArchive(
           {folder("top/"), symlink("top/b", "."), symlink("top/e", "b/../outside/secret")})},
      {"symlink escaping through a link named before it exists",
       buildArchive(
           {folder("top/"), symlink("top/e", "b/../outside/secret"), symlink("top/b", ".")})},
      {"file written through a link to a folder inside",
       buildArchive({folder("top/"), folder("top/d/"), symlink("top/l", "d"),
                     file("top/l/notes.txt", "through the link")})},
      // Undoing the file written through `l` would follow the escaping `l` that replaced it.
      {"file written through a link that is then replaced by an escaping one",
       buildArchive({folder("top/"),
                     folder("top/d/"),
                     symlink("top/l", "d"),
                     file("top/l/notes.txt", "through the link"),
                     symlink("top/b", "."),
                     symlink("top/l", "b/../outside"),
                     {Kind::Fifo, "top/p", "", ""}})},
      {"file written through a link that is then replaced by a file",
       buildArchive({folder("top/"),
                     folder("top/d/"),
                     symlink("top/l", "d"),
                     file("top/l/f", "through the link"),
                     file("top/l", "replaces the link"),
                     {Kind::Fifo, "top/p", "", ""}})},
      {"hard link escaping the directory",
       buildArchive({folder("top/"), {Kind::HardLink, "top/h", "", "top/../outside/secret"}})},
      {"hard link to an absolute path",
       buildArchive({folder("top/"), {Kind::HardLink, "top/h", "", outside.string() + "/secret"}})},
      {"fifo", buildArchive({folder("top/"), file("top/a", "a"), {Kind::Fifo, "top/p", "", ""}})},
      {"top folder entry after the files in it", buildArchive({file("top/a", "a"),
                                                               folder("top/d/"),
                                                               file("top/d/b", "b"),
                                                               folder("top/"),
                                                               {Kind::Fifo, "top/p", "", ""}})},
      {"device", buildArchive({folder("top/"), {Kind::CharDevice, "top/tty", "", ""}})},
      {"path longer than the system accepts", buildArchive(tooDeep)},
      {"folder missing before its entries", buildArchive({folder("top/"), file("top/x/y", "y")})},
      {"top entry that is a file", buildArchive({file("top", "x")})},
      {"truncated archive", good.substr(0, good.size() / 2)},
      {"tar without gzip", buildArchive({folder("top/"), file("top/a", "a")}, false)},
      {"not an archive", std::string(4096, 'z')},
      {"empty package", ""},
      {"archive without entries", buildArchive({})},
  };
  for (const auto& [label, package] : cases) {
    // Taken anew for each package, so a case is compared with the state right before it and a
    // failure points to the package that caused it.
    const auto before = snapshotTree(installDir);
    const auto outsideBefore = snapshotTree(outside);
    const auto parentBefore = parentSnapshot();
    const Status status = installPackage(installDir, package);
    // EXPECT and not ASSERT, so the remaining packages are still tried after one fails.
    EXPECT_FALSE(status) << label;
    EXPECT_EQ(snapshotTree(installDir), before) << label << ": " << status.error();
    EXPECT_EQ(snapshotTree(outside), outsideBefore) << label;
    EXPECT_EQ(siblings(), (std::vector<std::string>{"outside", "quillet"})) << label;
    // Covers contents beside and beneath the directory in one go; the narrower checks above tell
    // which part changed.
    EXPECT_EQ(parentSnapshot(), parentBefore) << label;
  }
}

TEST_F(PackageInstallTest, AFailedMoveAsideLeavesNoBackupBehind) {
  const auto before = parentSnapshot();
  const Status status =
      installPackage(parent / "absent", buildArchive({folder("top/"), file("top/a", "a")}));
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("could not move aside"), std::string::npos) << status.error();
  EXPECT_EQ(parentSnapshot(), before);
}

TEST(ArchiveEntryDestination, DropsTheTopFolderAndRefusesParentComponents) {
  const fs::path root = "/opt/quillet";
  // Empty and "." components are skipped and the first real name is dropped, whatever it is.
  // "other/bin//./q" loses "other", then the empty part and the ".", which leaves "bin/q". A
  // leading slash does not make the path absolute: "/abs/bin/q" loses "abs" in the same way.
  const std::pair<const char*, const char*> placed[] = {
      {"quillet.app", "/opt/quillet"},
      {"quillet.app/", "/opt/quillet"},
      {"./quillet.app/bin/q", "/opt/quillet/bin/q"},
      {"other/bin//./q", "/opt/quillet/bin/q"},
      {"/abs/bin/q", "/opt/quillet/bin/q"},
  };
  for (const auto& [entry, expected] : placed) {
    const auto destination = entryDestination(root, entry);
    ASSERT_TRUE(destination) << entry;
    EXPECT_EQ(*destination, fs::path(expected)) << entry;
  }
  // A ".." is refused wherever it stands, even in "top/a/../b", which would stay inside the
  // directory.
  for (const char* entry : {"top/..", "top/a/../b", "../top/a", "top/../../etc"}) {
    EXPECT_FALSE(entryDestination(root, entry)) << entry;
  }
}

}  // namespace
}  // namespace quillet::update
