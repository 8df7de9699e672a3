#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace quillet::bridge {

// Objects the host keeps between calls, named by a numeric handle (`rid`). Entries live until
// the process ends: nothing the document may call releases them.
class HandleTable {
 public:
  using Rid = std::uint32_t;

  /// Stores an object and returns its new handle; handles are never reused.
  template <typename T>
  Rid add(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    const Rid rid = nextRid_++;
    entries_.emplace(rid, std::move(object));
    return rid;
  }

  /// The object under `rid` if there is one of type T, else null.
  template <typename T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(rid);
    if (found == entries_.end()) return nullptr;
    const auto* object = std::any_cast<std::shared_ptr<T>>(&found->second);
    return object ? *object : nullptr;
  }

 private:
  mutable std::mutex mutex_;
  Rid nextRid_ = 1;
  std::unordered_map<Rid, std::any> entries_;
};

}  // namespace quillet::bridge
