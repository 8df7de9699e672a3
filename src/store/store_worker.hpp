#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "store/store_database.hpp"

namespace quillet::store {

// One thread that owns the settings database and runs its calls one after another in the
// order they were posted, so that a large write never holds up the window and writes land in
// the order the document sent them.
class StoreWorker {
 public:
  using Task = std::function<void(StoreDatabase&)>;

  /// Starts the thread, which opens the database file at once.
  StoreWorker(std::filesystem::path file, StoreLog log);
  /// Runs every task already posted, then stops the thread.
  ~StoreWorker();
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  /// Queues `task` behind every task posted before it. Callable from any thread.
  void post(Task task);

 private:
  void run();

  StoreDatabase database_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  // Last, so the thread starts once everything it uses exists.
  std::thread thread_;
};

}  // namespace quillet::store
