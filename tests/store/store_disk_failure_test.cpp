/*
 * Checks the store on a disk that is full or read-only, using a small tmpfs mounted over the data
 * folder. Each test stores something, makes writing impossible, then expects the next write to
 * fail with a readable message and the earlier state not to be lost. Where the disk cannot be
 * mounted, the test skips itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "private_mounts.hpp"
#include "scratch_dir.hpp"
#include "store/store_database.hpp"

namespace quillet::store {
namespace {

using quillet::testing::enterPrivateMounts;
using testing::ScratchDir;
using testing::valueOf;

// A small tmpfs at `where`, unmounted at the end. Permissions cannot make a file read-only
// for root (or a namespace's root), so read-only is a remount of the file system.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& where, const char* size) : where_(where) {
    std::filesystem::create_directories(where_);
    // A failed mount is only remembered here, so that the test can skip instead of failing.
    mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0,
                     (std::string("mode=0700,size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // Detaching works even if a file on the disk is still open. A disk declared after its
    // ScratchDir is unmounted before that folder is removed, which a live mount point would
    // prevent.
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool makeReadOnly() {
    // A remount goes by target and flags, so source and type stay null. The kernel refuses to make
    // a file system read-only while a file on it is open for writing, so close the database first.
    return mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define REQUIRE_SMALL_DISK(disk)                                              \
  if (!enterPrivateMounts() || !(disk).mounted()) {                           \
    GTEST_SKIP() << "no private mount namespace here to mount a small tmpfs"; \
  }

TEST(StoreDiskFailure, AFullDiskFailsTheWriteAndKeepsTheLastCommittedState) {
  ScratchDir dir;
  SmallDisk disk(dir.database().parent_path(), "256k");
  REQUIRE_SMALL_DISK(disk);
  {
    StoreDatabase database(dir.database(), {});
    ASSERT_FALSE(database.set("model", R"("gpt-4")"));
    ASSERT_FALSE(database.splice(0, 0, {"1", "2"}));

    // One MiB of text is four times the size of the disk, so it cannot fit whatever else is
    // stored.
    const std::string huge = "\"" + std::string(1 << 20, 'h') + "\"";
    // Both ways of writing are tried. The splice would replace the entry 2, so finding [1,2]
    // afterwards shows that its deletion was undone along with the failed insertion.
    for (const auto& write :
         {std::function<StoreStatus()>([&] { return database.set("big", huge); }),
          std::function<StoreStatus()>([&] { return database.splice(1, 1, {huge}); })}) {
      const StoreStatus failed = write();
      ASSERT_TRUE(failed);
      EXPECT_NE(failed->message.find("the disk is full"), std::string::npos) << failed->message;
      // The error must not carry the value that was being written.
      EXPECT_EQ(failed->message.find("hhhh"), std::string::npos);
      const LoadOutcome loaded = database.load();
      ASSERT_FALSE(loaded.failure) << loaded.failure->message;
      EXPECT_EQ(valueOf(loaded.values, "model"), R"("gpt-4")");
      EXPECT_EQ(valueOf(loaded.values, "big"), "<absent>");
      EXPECT_EQ(valueOf(loaded.values, "messages"), "[1,2]");
    }
    // What fits is still kept after the failure.
    ASSERT_FALSE(database.set("model", R"("gpt-3.5-turbo")"));
  }
  // Read by a new holder once the first has let go.
  EXPECT_EQ(valueOf(StoreDatabase(dir.database(), {}).load().values, "model"),
            R"("gpt-3.5-turbo")");
}

TEST(StoreDiskFailure, AReadOnlyDiskFailsWritesWithoutLosingWhatWasStored) {
  ScratchDir dir;
  SmallDisk disk(dir.database().parent_path(), "1m");
  REQUIRE_SMALL_DISK(disk);
  {
    StoreDatabase database(dir.database(), {});
    ASSERT_FALSE(database.set("model", R"("gpt-4")"));
  }
  ASSERT_TRUE(disk.makeReadOnly());

  StoreDatabase database(dir.database(), {});
  const StoreStatus failed = database.set("model", R"("gpt-3.5-turbo")");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("read-only"), std::string::npos) << failed->message;
  const LoadOutcome loaded = database.load();
  // Either outcome is accepted on a read-only disk: a load that reports its failure, or one that
  // gives the old value. An empty result without a failure is not.
  if (loaded.failure) {
    EXPECT_NE(loaded.failure->message.find("settings database"), std::string::npos);
  } else {
    EXPECT_EQ(valueOf(loaded.values, "model"), R"("gpt-4")");
  }

  // A data folder that cannot be created at all.
  StoreDatabase elsewhere(dir.database().parent_path() / "sub" / "store.sqlite3", {});
  // The new folder would lie on the read-only disk, so creating it fails and the system's own
  // error text must reach the message.
  const StoreStatus noFolder = elsewhere.set("model", "1");
  ASSERT_TRUE(noFolder);
  EXPECT_NE(noFolder->message.find("Read-only file system"), std::string::npos)
      << noFolder->message;
}

// Fills the disk holding `folder` to its last byte.
void fillDisk(const std::filesystem::path& folder) {
  // Use this only on a mounted SmallDisk, since it writes until there is no room left.
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string piece(1 << 16, 'f');
  // The loop has no body: the first write that fails puts the stream in a failed state and ends
  // it.
  while (filler.write(piece.data(), piece.size())) {
  }
}

TEST(StoreDiskFailure, WhatIsStoredIsReadOnAFullOrReadOnlyDisk) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only disk" : "full disk");
    ScratchDir dir;
    SmallDisk disk(dir.database().parent_path(), "1m");
    REQUIRE_SMALL_DISK(disk);
    {
      // This holder closes before the disk is filled or remounted, so the one below has to open
      // the database under those conditions, not merely go on reading.
      StoreDatabase database(dir.database(), {});
      ASSERT_FALSE(database.set("model", R"("gpt-4")"));
      ASSERT_FALSE(database.splice(0, 0, {R"({"a":1})", R"({"b":2})"}));
    }
    if (readOnly) {
      ASSERT_TRUE(disk.makeReadOnly());
    } else {
      fillDisk(dir.database().parent_path());
    }

    StoreDatabase database(dir.database(), {});
    // The same rows are asked for in both forms: among the values under messages, or apart in
    // rows. The text must be equal either way.
    for (const RowsForm form : {RowsForm::kInValues, RowsForm::kApart}) {
      const LoadOutcome loaded = database.load(form);
      ASSERT_FALSE(loaded.failure) << loaded.failure->message;
      EXPECT_EQ(valueOf(loaded.values, "model"), R"("gpt-4")");
      const std::string rows = form == RowsForm::kApart ? loaded.rows.value_or("<none>")
                                                        : valueOf(loaded.values, "messages");
      EXPECT_EQ(rows, R"([{"a":1},{"b":2}])");
    }
    // Writing still fails, and is reported.
    const StoreStatus failed = database.set("model", R"("gpt-3.5-turbo")");
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find("settings database"), std::string::npos) << failed->message;
  }
}

}  // namespace
}  // namespace quillet::store
