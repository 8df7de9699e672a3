/*
 * Runs replaceFileContents against real files in a temporary folder and looks at what is left on
 * disk afterwards. An empty optional from the call means success, and a value holds the reason for
 * the failure. The tests check the contents, the permissions and the names in the folder, so that
 * a failed write must keep the old file and leave no staging file. The last test mounts a tiny
 * tmpfs to provoke a full and then a read-only disk.
 */
#include "services/file_replace.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "private_mounts.hpp"

namespace quillet::services {
namespace {

namespace fs = std::filesystem;
using quillet::testing::enterPrivateMounts;

// Owns one temporary folder for the length of a test and deletes it with its contents on
// destruction.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "quillet-replace-XXXXXX").string();
    // mkdtemp overwrites the X characters in the buffer with the name it chose, so the path is
    // taken from `pattern` only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the caller goes on.
  std::ofstream(file, std::ios::binary) << text;
}

// Every name in `folder`, so a leftover staging file shows.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFileContents, WritesANewFileAndReplacesAnOldOneWhole) {
  ScratchDir dir;
  const fs::path file = dir.path() / "Quillet conversation.md";
  // This is 3 MiB. The empty text that follows it in the loop shows that nothing of a longer old
  // file survives a shorter new one.
  const std::string large(3u << 20, 'x');
  for (const std::string& text : {std::string("# First\n"), large, std::string()}) {
    ASSERT_EQ(replaceFileContents(file.string(), text), std::nullopt);
    EXPECT_EQ(contentsOf(file), text);
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Quillet conversation.md"});
}

TEST(ReplaceFileContents, KeepsAPrivateFilePrivate) {
  ScratchDir dir;
  const fs::path file = dir.path() / "notes.md";
  write(file, "old");
  // The mode becomes 0600, which the replacement file has to carry over.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(replaceFileContents(file.string(), "new"), std::nullopt);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ReplaceFileContents, ReplacesALinkItselfNeverItsTarget) {
  ScratchDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  write(elsewhere, "keep me");
  const fs::path link = dir.path() / "export.md";
  fs::create_symlink(elsewhere, link);
  ASSERT_EQ(replaceFileContents(link.string(), "exported"), std::nullopt);
  // Writing through the link would have left it a link and changed elsewhere.txt. Instead the name
  // itself must now be a regular file.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contentsOf(link), "exported");
  EXPECT_EQ(contentsOf(elsewhere), "keep me");
}

TEST(ReplaceFileContents, RefusesAFolderOrAMissingFolderAndLeavesNothing) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "taken");
  const auto folder = replaceFileContents((dir.path() / "taken").string(), "x");
  ASSERT_TRUE(folder);
  EXPECT_NE(folder->find("it is a folder"), std::string::npos) << *folder;

  const auto missing = replaceFileContents((dir.path() / "gone" / "a.md").string(), "x");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("cannot write in the folder"), std::string::npos) << *missing;
  // The message has to hold both the step that failed and the system's own reason.
  EXPECT_NE(missing->find("No such file or directory"), std::string::npos) << *missing;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
}

TEST(ReplaceFileContents, AReadOnlyOrFullFolderFailsWithTheReasonAndKeepsTheOldFile) {
  ScratchDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  // The private namespace comes first, so that the mount stays out of the rest of the system.
  // Where either step is not permitted, the test is skipped and does not fail.
  if (!enterPrivateMounts() ||
      mount("tmpfs", disk.c_str(), "tmpfs", 0, "mode=0755,size=64k") != 0) {
    GTEST_SKIP() << "no private mount namespace here to mount a small tmpfs";
  }
  const fs::path file = disk / "conversation.md";
  write(file, "old");

  // 256 KiB cannot fit on the 64 KiB disk, so the write must run out of space while the old file
  // is still there.
  const auto full = replaceFileContents(file.string(), std::string(256u << 10, 'x'));
  ASSERT_TRUE(full);
  EXPECT_NE(full->find("No space left on device"), std::string::npos) << *full;
  EXPECT_EQ(contentsOf(file), "old");
  EXPECT_EQ(namesIn(disk), std::vector<std::string>{"conversation.md"});

  // The same mount turns read-only with the old file on it, so the next call fails for a different
  // reason.
  ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const auto readOnly = replaceFileContents(file.string(), "new");
  ASSERT_TRUE(readOnly);
  EXPECT_NE(readOnly->find("cannot write in the folder"), std::string::npos) << *readOnly;
  EXPECT_NE(readOnly->find("Read-only file system"), std::string::npos) << *readOnly;
  EXPECT_EQ(contentsOf(file), "old");
  // The disk has to be detached before `dir` is destroyed, because a folder that is a mount point
  // cannot be removed.
  umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace quillet::services
