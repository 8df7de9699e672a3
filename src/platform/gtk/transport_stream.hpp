#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "transport/transfer_engine.hpp"

// One request through the chat transport, seen by the web view as the input stream of the
// reserved path's answer: the response head, the body and its end or failure, in the framing
// of transport/frames.hpp. The web view takes everything a stream yields and queues what the
// page has not read, so the stream yields at most a window of bytes beyond what the document
// has acknowledged as read; past that its read waits, the request's queue fills and the
// network stops reading from the server. Cancelling the web view's read (the document aborted,
// left the stream, or the page went away) cancels the request and closes its connection,
// before or after the head.
namespace quillet::platform::gtk {

/// Sends `request` with `engine` and returns the stream of its answer.
GInputStream* sendThroughTransport(const std::shared_ptr<transport::TransferEngine>& engine,
                                   transport::OutgoingRequest request);

/// A stream that answers at once with a failure frame carrying `reason`.
GInputStream* refusedTransportRequest(std::string_view reason);

/// Records that the document has read the first `bytes` of answer `id`; an id of no open
/// stream is ignored, and no more than was handed over counts.
void acknowledgeTransportRead(std::uint64_t id, std::uint64_t bytes);

}  // namespace quillet::platform::gtk
