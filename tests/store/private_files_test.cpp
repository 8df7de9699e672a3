#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "scratch_dir.hpp"
#include "store/store_database.hpp"

namespace quillet::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

fs::path companion(const fs::path& file, const char* suffix) { return file.string() + suffix; }

// The usual umask of a desktop session, which leaves new files readable by everyone.
class OpenUmask {
 public:
  OpenUmask() : previous_(::umask(022)) {}
  ~OpenUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

void expectPrivate(const fs::path& database, const char* label) {
  EXPECT_EQ(modeOf(database.parent_path()), 0700u) << label;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(modeOf(companion(database, suffix)), 0600u) << label << ": store.sqlite3" << suffix;
  }
}

TEST(PrivateFiles, TheDataFolderAndTheDatabaseFilesAreTheOwnersAlone) {
  const OpenUmask umask;
  {
    const ScratchDir dir;
    StoreDatabase database(dir.database(), {});
    ASSERT_FALSE(database.set("model", R"("gpt-4")"));
    expectPrivate(dir.database(), "a new folder");
  }

  // Left by an older build or a restored backup: everything open to other local users, and
  // another program still holding the journal files open.
  const ScratchDir dir;
  fs::create_directories(dir.database().parent_path());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir.database().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  fs::permissions(dir.database().parent_path(), fs::perms(0755));
  ASSERT_EQ(modeOf(companion(dir.database(), "-wal")), 0644u);

  StoreDatabase database(dir.database(), {});
  ASSERT_FALSE(database.set("model", R"("gpt-4")"));
  expectPrivate(dir.database(), "an existing folder");
  sqlite3_close(other);
}

}  // namespace
}  // namespace quillet::store
