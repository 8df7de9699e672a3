#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "transport/frames.hpp"

// The framed answer of one request on its way from the network thread to the thread that
// hands it to the web view. The network side stops offering body bytes while the queue is
// full; the reading side says when it has drained enough for the network to go on.
namespace quillet::transport {

// Runs a task on the reading thread, after every task dispatched before it.
using Dispatch = std::function<void(std::function<void()>)>;

class ResponseChannel : public std::enable_shared_from_this<ResponseChannel> {
 public:
  /// `dispatch` reaches the reading thread, where the ready listener runs.
  explicit ResponseChannel(Dispatch dispatch);
  ResponseChannel(const ResponseChannel&) = delete;
  ResponseChannel& operator=(const ResponseChannel&) = delete;

  // The network side.

  /// Queues `bytes` as one data frame; false, with nothing taken, while the queue is full.
  bool offerData(std::string_view bytes);
  void putHead(const ResponseHead& head);
  void putEnd();
  void putFailure(std::string_view message);

  // The reading side.

  /// Runs on the reading thread whenever frames arrive or the answer ends; replaced or
  /// cleared on that thread only.
  void setReadyListener(std::function<void()> listener);

  struct Taken {
    std::size_t count = 0;
    // Nothing is left and nothing more will come.
    bool finished = false;
    // The queue has drained since the network side was refused: it may go on.
    bool resume = false;
  };
  /// Moves up to `max` queued bytes to `out`.
  Taken take(char* out, std::size_t max);

  /// Marks the request as no longer wanted, from any thread.
  void abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_; }

 private:
  // Appends under the lock held by the caller, and asks for the listener once per batch.
  void appendLocked(std::unique_lock<std::mutex>& lock, const std::string& frames, bool last);
  std::size_t queuedLocked() const { return queue_.size() - readAt_; }

  Dispatch dispatch_;
  std::function<void()> listener_;
  std::atomic<bool> abandoned_ = false;
  std::mutex mutex_;
  std::string queue_;
  std::size_t readAt_ = 0;
  bool finished_ = false;
  bool refused_ = false;
  bool notifyPending_ = false;
};

}  // namespace quillet::transport
