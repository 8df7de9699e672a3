/*
 * Checks that one StoreDatabase at a time holds a database file, and that holding it rests on a
 * live lock, not on the lock file being there. Both holders run in this one process, so the
 * refusal names the test's own process id.
 */
#include "store/database_holder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_dir.hpp"
#include "store/store_database.hpp"

namespace quillet::store {
namespace {

using testing::ScratchDir;
using testing::valueOf;

TEST(DatabaseHolder, ASecondHolderIsRefusedWithoutChangingAnythingUntilTheFirstLetsGo) {
  ScratchDir dir;
  // Held by pointer so that the first holder can be ended midway while the second lives on.
  auto first = std::make_unique<StoreDatabase>(dir.database(), StoreLog{});
  ASSERT_FALSE(first->set("model", R"("gpt-4")"));

  // Building a second holder reports nothing; the refusal arrives with its first call.
  StoreDatabase second(dir.database(), {});
  const StoreStatus refused = second.set("model", R"("gpt-3.5-turbo")");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find(dir.database().string()), std::string::npos) << refused->message;
  EXPECT_NE(refused->message.find("in use by another running copy of the program (process " +
                                  std::to_string(::getpid()) + ")"),
            std::string::npos)
      << refused->message;
  // A refused load says so in its failure, so its empty values cannot be mistaken for an empty
  // store.
  const LoadOutcome unread = second.load();
  ASSERT_TRUE(unread.failure);
  EXPECT_TRUE(unread.values.empty());
  EXPECT_EQ(otherHolderOf(dir.database()), refused->message);
  EXPECT_EQ(valueOf(first->load().values, "model"), R"("gpt-4")");

  // Once the first has ended, the second opens the file at its next call.
  first.reset();
  EXPECT_FALSE(otherHolderOf(dir.database()));
  const LoadOutcome loaded = second.load();
  ASSERT_FALSE(loaded.failure) << loaded.failure->message;
  EXPECT_EQ(valueOf(loaded.values, "model"), R"("gpt-4")");
}

TEST(DatabaseHolder, ALockFileLeftByAnEndedProcessRefusesNothing) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.database().parent_path());
  // What a holder that crashed leaves behind: its id, but no lock.
  std::ofstream(dir.database().string() + ".lock") << "999999";
  // With no lock held on the file, the id inside it counts for nothing.
  EXPECT_FALSE(otherHolderOf(dir.database()));
  StoreDatabase database(dir.database(), {});
  EXPECT_FALSE(database.set("model", R"("gpt-4")"));
}

}  // namespace
}  // namespace quillet::store
