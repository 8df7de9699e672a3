#include "platform/gtk/transport_stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transport/frames.hpp"
#include "transport/limits.hpp"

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

std::string originOf(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  int port = g_uri_get_port(uri);
  if (port < 0) port = std::string_view(scheme) == "https" ? 443 : 80;
  return std::string(scheme) + "://" + (host ? host : "") + ":" + std::to_string(port);
}

std::string uriText(GUri* uri) {
  gchar* text = g_uri_to_string(uri);
  std::string copy(text);
  g_free(text);
  return copy;
}

// The states of one request, from the web view's first read to the end of the answer.
enum class Phase { kAwaitingHead, kBody, kFinished, kCancelled };

// One read of the web view waiting for bytes.
struct PendingRead {
  GTask* task;
  guint8* buffer;
  gsize count;
  GCancellable* cancellable;
  gulong cancelHandler;
};

class Exchange {
 public:
  Exchange(GInputStream* owner) : owner_(owner), cancellable_(g_cancellable_new()) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  ~Exchange() {
    g_cancellable_cancel(cancellable_);
    if (message_) {
      g_signal_handlers_disconnect_by_data(message_, this);
      g_object_unref(message_);
    }
    if (body_) g_object_unref(body_);
    if (session_) g_object_unref(session_);
    if (originalUri_) g_uri_unref(originalUri_);
    g_object_unref(cancellable_);
  }

  void refuse(std::string_view reason) {
    transport::appendFailureFrame(out_, reason);
    phase_ = Phase::kFinished;
  }

  void send(SoupSession* session, SoupMessage* message) {
    session_ = static_cast<SoupSession*>(g_object_ref(session));
    message_ = message;
    originalUri_ = g_uri_ref(soup_message_get_uri(message));
    g_signal_connect(message_, "restarted", G_CALLBACK(onRestarted), this);
    soup_session_send_async(session_, message_, G_PRIORITY_DEFAULT, cancellable_, onSent,
                            g_object_ref(owner_));
  }

  void read(GTask* task, void* buffer, gsize count, GCancellable* cancellable) {
    PendingRead read{task, static_cast<guint8*>(buffer), count, cancellable, 0};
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

  // Soup may finish the request from inside the cancellation, and the read's handler cannot
  // be disconnected while it runs; so the cancellation itself waits for the next turn of the
  // loop (at high priority, before any more bytes are read).
  void cancelSoon() {
    if (cancelScheduled_) return;
    cancelScheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer owner) {
          g_cancellable_cancel(of(G_OBJECT(owner)).cancellable_);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(owner_), g_object_unref);
  }

 private:
  static Exchange& of(GObject* owner) { return *ownerOf(owner)->exchange; }

  // A redirect to another origin must not take the credentials along, as fetch does.
  static void onRestarted(SoupMessage* message, gpointer self) {
    auto& exchange = *static_cast<Exchange*>(self);
    if (originOf(soup_message_get_uri(message)) != originOf(exchange.originalUri_)) {
      soup_message_headers_remove(soup_message_get_request_headers(message), "Authorization");
    }
  }

  static void onSent(GObject* session, GAsyncResult* result, gpointer owner) {
    GError* error = nullptr;
    GInputStream* body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
    auto& exchange = of(G_OBJECT(owner));
    if (body) {
      exchange.body_ = body;
      exchange.headArrived();
    } else {
      exchange.failed(error);
      g_error_free(error);
    }
    exchange.serve();
    g_object_unref(owner);
  }

  static void onBodyRead(GObject* body, GAsyncResult* result, gpointer owner) {
    GError* error = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(body), result, &error);
    auto& exchange = of(G_OBJECT(owner));
    exchange.bodyReadInFlight_ = false;
    if (count < 0) {
      exchange.failed(error);
      g_error_free(error);
    } else if (count == 0) {
      transport::appendEndFrame(exchange.out_);
      exchange.phase_ = Phase::kFinished;
    } else {
      transport::appendDataFrame(
          exchange.out_, std::string_view(reinterpret_cast<const char*>(exchange.chunk_.data()),
                                          static_cast<std::size_t>(count)));
    }
    exchange.serve();
    g_object_unref(owner);
  }

  void headArrived() {
    transport::ResponseHead head;
    head.status = static_cast<int>(soup_message_get_status(message_));
    const char* reason = soup_message_get_reason_phrase(message_);
    head.statusText = reason ? reason : "";
    soup_message_headers_foreach(
        soup_message_get_response_headers(message_),
        +[](const char* name, const char* value, gpointer headers) {
          static_cast<transport::ResponseHead*>(headers)->headers.emplace_back(name, value);
        },
        &head);
    head.url = uriText(soup_message_get_uri(message_));
    head.redirected = head.url != uriText(originalUri_);
    transport::appendHeadFrame(out_, head);
    phase_ = Phase::kBody;
  }

  void failed(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      phase_ = Phase::kCancelled;
      return;
    }
    // A body that stops before its announced length or its last chunk is an error of the
    // body stream here, never a quiet end.
    transport::appendFailureFrame(out_, error->message);
    phase_ = Phase::kFinished;
  }

  void startBodyRead() {
    bodyReadInFlight_ = true;
    chunk_.resize(kLimits.maxDataPayloadBytes);
    g_input_stream_read_async(body_, chunk_.data(), chunk_.size(), G_PRIORITY_DEFAULT, cancellable_,
                              onBodyRead, g_object_ref(owner_));
  }

  // Answers the waiting read if there is anything to answer it with.
  void serve() {
    if (!pending_) return;
    if (phase_ == Phase::kCancelled) return completeCancelled();
    if (outAt_ < out_.size()) {
      const gsize count = std::min<gsize>(pending_->count, out_.size() - outAt_);
      std::memcpy(pending_->buffer, out_.data() + outAt_, count);
      outAt_ += count;
      if (outAt_ == out_.size()) {
        out_.clear();
        outAt_ = 0;
      }
      return complete(static_cast<gssize>(count));
    }
    if (phase_ == Phase::kFinished) return complete(0);
    if (phase_ == Phase::kBody && !bodyReadInFlight_) startBodyRead();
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
  GCancellable* cancellable_;
  SoupSession* session_ = nullptr;
  SoupMessage* message_ = nullptr;
  GUri* originalUri_ = nullptr;
  GInputStream* body_ = nullptr;
  Phase phase_ = Phase::kAwaitingHead;
  bool bodyReadInFlight_ = false;
  bool cancelScheduled_ = false;
  std::vector<guint8> chunk_;
  // Framed bytes not yet handed to the web view, from `outAt_` on.
  std::string out_;
  std::size_t outAt_ = 0;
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

// Only asynchronous reads are served: a blocking read would stall the main loop that drives
// the request.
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

GInputStream* sendThroughTransport(SoupSession* session, SoupMessage* message) {
  QuilletTransportStream* stream = newStream();
  stream->exchange->send(session, message);
  return G_INPUT_STREAM(stream);
}

GInputStream* refusedTransportRequest(std::string_view reason) {
  QuilletTransportStream* stream = newStream();
  stream->exchange->refuse(reason);
  return G_INPUT_STREAM(stream);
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
