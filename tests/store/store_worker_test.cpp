#include "store/store_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "scratch_dir.hpp"

namespace quillet::store {
namespace {

using testing::ScratchDir;
using testing::valueOf;

// The program's last writes reach the worker just before it quits: none may be dropped.
TEST(StoreWorker, RunsEveryQueuedWriteBeforeItStops) {
  ScratchDir dir;
  constexpr int kWrites = 50;
  {
    StoreWorker worker(dir.database(), {});
    // Holds the thread, so that every write below is still queued when the worker stops.
    worker.post(
        [](StoreDatabase&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    for (int i = 0; i < kWrites; ++i) {
      worker.post([i](StoreDatabase& database) {
        ASSERT_FALSE(database.set("key" + std::to_string(i), std::to_string(i)));
      });
    }
  }
  const auto values = StoreDatabase(dir.database(), {}).load().values;
  for (int i = 0; i < kWrites; ++i)
    EXPECT_EQ(valueOf(values, "key" + std::to_string(i)), std::to_string(i));
}

}  // namespace
}  // namespace quillet::store
