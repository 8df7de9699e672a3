#include "platform/gtk/transport_stream.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/desktop.hpp"
#include "transport/limits.hpp"
#include "transport/response_channel.hpp"

namespace quillet::platform::gtk {
namespace {

using transport::kLimits;

class Exchange;

}  // namespace
}  // namespace quillet::platform::gtk

// The GObject side: a GInputStream whose instance owns one Exchange.
struct QuilletTransportStream {
  GInputStream parent;
  quillet::platform::gtk::Exchange* exchange;
};
struct QuilletTransportStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(QuilletTransportStream, quillet_transport_stream, G_TYPE_INPUT_STREAM)

namespace quillet::platform::gtk {
namespace {

QuilletTransportStream* ownerOf(gpointer stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, quillet_transport_stream_get_type(),
                                    QuilletTransportStream);
}

// The streams of requests in flight by id, for the document's acknowledgements. Main thread.
std::unordered_map<std::uint64_t, Exchange*>& openExchanges() {
  static std::unordered_map<std::uint64_t, Exchange*> exchanges;
  return exchanges;
}

std::shared_ptr<transport::ResponseChannel> newChannel() {
  return std::make_shared<transport::ResponseChannel>(
      [](std::function<void()> task) { postToMainThread(std::move(task)); });
}

// One read of the web view waiting for bytes.
struct PendingRead {
  GTask* task;
  char* buffer;
  gsize count;
  GCancellable* cancellable;
  gulong cancelHandler;
};

class Exchange {
 public:
  explicit Exchange(GInputStream* owner) : owner_(owner) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  ~Exchange() {
    if (!channel_) return;
    channel_->setReadyListener(nullptr);
    stopRequest();
    openExchanges().erase(id_);
  }

  void refuse(std::string_view reason) {
    listenTo(newChannel());
    channel_->putFailure(reason);
  }

  void send(const std::shared_ptr<transport::TransferEngine>& engine,
            transport::OutgoingRequest request) {
    listenTo(newChannel());
    engine_ = engine;
    id_ = engine->start(std::move(request), channel_);
    openExchanges()[id_] = this;
  }

  void read(GTask* task, void* buffer, gsize count, GCancellable* cancellable) {
    PendingRead read{task, static_cast<char*>(buffer), count, cancellable, 0};
    if (cancellable) {
      // The web view cancels its read when the document aborts or leaves the stream, or the
      // page goes away; the request goes with it.
      read.cancelHandler =
          g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer self) {
                                  static_cast<Exchange*>(self)->cancelSoon();
                                }),
                                this, nullptr);
    }
    pending_ = read;
    serve();
  }

  void acknowledge(std::uint64_t bytes) {
    acknowledged_ = std::max(acknowledged_, std::min<std::uint64_t>(bytes, delivered_));
    serve();
  }

 private:
  static Exchange& of(GObject* owner) { return *ownerOf(owner)->exchange; }

  void listenTo(std::shared_ptr<transport::ResponseChannel> channel) {
    channel_ = std::move(channel);
    channel_->setReadyListener([this] { serve(); });
  }

  // A read's cancellation handler cannot be disconnected while it runs, and the read is
  // answered by disconnecting it; so the cancellation itself waits for the next turn of the
  // loop (at high priority, before any more bytes are handed over).
  void cancelSoon() {
    if (cancelScheduled_) return;
    cancelScheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer owner) {
          Exchange& exchange = of(G_OBJECT(owner));
          exchange.cancelled_ = true;
          exchange.stopRequest();
          exchange.serve();
          return G_SOURCE_REMOVE;
        },
        g_object_ref(owner_), g_object_unref);
  }

  void stopRequest() {
    channel_->abandon();
    if (auto engine = engine_.lock()) engine->cancel(id_);
  }

  // Answers the waiting read if there is anything to answer it with and the document has
  // room for it.
  void serve() {
    if (!pending_) return;
    if (cancelled_) return completeCancelled();
    const std::uint64_t unacknowledged = delivered_ - acknowledged_;
    const std::uint64_t room = kLimits.deliveryWindowBytes -
                               std::min<std::uint64_t>(unacknowledged, kLimits.deliveryWindowBytes);
    const auto taken = channel_->take(
        pending_->buffer, static_cast<std::size_t>(std::min<std::uint64_t>(pending_->count, room)));
    if (taken.resume) {
      if (auto engine = engine_.lock()) engine->resume(id_);
    }
    if (taken.count > 0) {
      delivered_ += taken.count;
      return complete(static_cast<gssize>(taken.count));
    }
    if (taken.finished) return complete(0);
  }

  PendingRead takePending() {
    PendingRead read = *std::exchange(pending_, std::nullopt);
    if (read.cancellable) g_cancellable_disconnect(read.cancellable, read.cancelHandler);
    return read;
  }

  // The web view may start its next read from inside the task's callback, so the pending
  // read is cleared before the task returns.
  void complete(gssize count) {
    PendingRead read = takePending();
    g_task_return_int(read.task, count);
    g_object_unref(read.task);
  }

  void completeCancelled() {
    PendingRead read = takePending();
    g_task_return_new_error(read.task, G_IO_ERROR, G_IO_ERROR_CANCELLED,
                            "the request was cancelled");
    g_object_unref(read.task);
  }

  GInputStream* owner_;
  std::shared_ptr<transport::ResponseChannel> channel_;
  // The engine belongs to the window's web context; once it is gone, so are its requests.
  std::weak_ptr<transport::TransferEngine> engine_;
  std::uint64_t id_ = 0;
  std::uint64_t delivered_ = 0;
  std::uint64_t acknowledged_ = 0;
  bool cancelScheduled_ = false;
  bool cancelled_ = false;
  std::optional<PendingRead> pending_;
};

void readAsync(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
               GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  ownerOf(stream)->exchange->read(task, buffer, count, cancellable);
}

gssize readFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

// Only asynchronous reads are served: a blocking read would stall the main loop that hands
// the answer over.
gssize readBlocking(GInputStream*, void*, gsize, GCancellable*, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                      "the transport stream is read asynchronously only");
  return -1;
}

QuilletTransportStream* newStream() {
  return static_cast<QuilletTransportStream*>(
      g_object_new(quillet_transport_stream_get_type(), nullptr));
}

}  // namespace

GInputStream* sendThroughTransport(const std::shared_ptr<transport::TransferEngine>& engine,
                                   transport::OutgoingRequest request) {
  QuilletTransportStream* stream = newStream();
  stream->exchange->send(engine, std::move(request));
  return G_INPUT_STREAM(stream);
}

GInputStream* refusedTransportRequest(std::string_view reason) {
  QuilletTransportStream* stream = newStream();
  stream->exchange->refuse(reason);
  return G_INPUT_STREAM(stream);
}

void acknowledgeTransportRead(std::uint64_t id, std::uint64_t bytes) {
  const auto found = openExchanges().find(id);
  if (found != openExchanges().end()) found->second->acknowledge(bytes);
}

}  // namespace quillet::platform::gtk

static void quillet_transport_stream_init(QuilletTransportStream* self) {
  self->exchange =
      std::make_unique<quillet::platform::gtk::Exchange>(G_INPUT_STREAM(self)).release();
}

static void quillet_transport_stream_finalize(GObject* object) {
  std::unique_ptr<quillet::platform::gtk::Exchange>(
      reinterpret_cast<QuilletTransportStream*>(object)->exchange);
  G_OBJECT_CLASS(quillet_transport_stream_parent_class)->finalize(object);
}

static void quillet_transport_stream_class_init(QuilletTransportStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quillet_transport_stream_finalize;
  auto* streamClass = G_INPUT_STREAM_CLASS(klass);
  streamClass->read_fn = quillet::platform::gtk::readBlocking;
  streamClass->read_async = quillet::platform::gtk::readAsync;
  streamClass->read_finish = quillet::platform::gtk::readFinish;
}
