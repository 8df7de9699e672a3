#include "store/store_worker.hpp"

#include <exception>
#include <iostream>
#include <utility>

namespace quillet::store {

StoreWorker::StoreWorker(std::filesystem::path file, StoreLog log)
    : database_(std::move(file), std::move(log)) {
  // Opening early overlaps the file's first read with the window's start; a failure here
  // comes back with the first call.
  post([](StoreDatabase& database) { (void)database.open(); });
  thread_ = std::thread([this] { run(); });
}

StoreWorker::~StoreWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StoreWorker::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void StoreWorker::run() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task(database_);
    } catch (const std::exception& error) {
      // The task's responder, dropped unanswered, has rejected its call.
      std::cerr << "settings store: " << error.what() << '\n';
    }
  }
}

}  // namespace quillet::store
