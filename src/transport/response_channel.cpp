/*
 * Buffers one answer's frames between the network thread and the reading thread. An append
 * dispatches the ready listener unless a notification is already pending, and the reader empties
 * the queue with take. A refused offerData sets refused_, which a later take turns into one resume
 * signal when the queue is low enough. Head, end and failure frames are queued however full the
 * queue is. The channel must be owned by a shared_ptr, or the listener is not reached.
 */
#include "transport/response_channel.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "transport/limits.hpp"

namespace quillet::transport {

ResponseChannel::ResponseChannel(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

bool ResponseChannel::offerData(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // The check comes before the append, so the last accepted piece may carry the queue past the
  // mark.
  if (queuedLocked() >= kLimits.pauseAtQueuedBytes) {
    refused_ = true;
    return false;
  }
  std::string frame;
  frame.reserve(kFrameHeaderBytes + bytes.size());
  appendDataFrame(frame, bytes);
  appendLocked(lock, frame, false);
  return true;
}

void ResponseChannel::putHead(const ResponseHead& head) {
  std::string frame;
  appendHeadFrame(frame, head);
  std::unique_lock lock(mutex_);
  appendLocked(lock, frame, false);
}

void ResponseChannel::putEnd() {
  std::string frame;
  appendEndFrame(frame);
  std::unique_lock lock(mutex_);
  appendLocked(lock, frame, true);
}

void ResponseChannel::putFailure(std::string_view message) {
  std::string frame;
  appendFailureFrame(frame, message);
  std::unique_lock lock(mutex_);
  appendLocked(lock, frame, true);
}

void ResponseChannel::appendLocked(std::unique_lock<std::mutex>& lock, const std::string& frames,
                                   bool last) {
  // Only one end or failure: the network side may report a failure after an end it has
  // already queued (a cancellation racing the last read).
  if (finished_) return;
  queue_ += frames;
  finished_ = last;
  if (notifyPending_) return;
  notifyPending_ = true;
  // The task locks the mutex itself, so a dispatch that ran it at once would deadlock if the lock
  // were still held.
  lock.unlock();
  dispatch_([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard guard(self->mutex_);
      // Cleared before the listener runs, so frames that arrive meanwhile cause another
      // notification.
      self->notifyPending_ = false;
    }
    if (self->listener_) self->listener_();
  });
}

void ResponseChannel::setReadyListener(std::function<void()> listener) {
  listener_ = std::move(listener);
}

ResponseChannel::Taken ResponseChannel::take(char* out, std::size_t max) {
  std::lock_guard guard(mutex_);
  Taken taken;
  taken.count = std::min(max, queuedLocked());
  std::memcpy(out, queue_.data() + readAt_, taken.count);
  readAt_ += taken.count;
  if (readAt_ == queue_.size()) {
    queue_.clear();
    readAt_ = 0;
  } else if (readAt_ >= queue_.size() / 2) {
    // Moving the rest forward once half is read keeps the copying linear in what passes.
    queue_.erase(0, readAt_);
    readAt_ = 0;
  }
  // This can be true in the same call that hands out the last bytes.
  taken.finished = finished_ && queuedLocked() == 0;
  if (refused_ && queuedLocked() <= kLimits.resumeAtQueuedBytes) {
    refused_ = false;
    taken.resume = true;
  }
  return taken;
}

}  // namespace quillet::transport
