#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string_view>

// One request through the chat transport, seen by the web view as the input stream of the
// reserved path's answer: the response head, the body and its end or failure, in the framing
// of transport/frames.hpp. The web view reads 8 KiB at a time and asks again only when it has
// passed a read on, so the host holds at most one frame of the body; the server is read no
// faster than that. Cancelling the web view's read (the document aborted, left the stream, or
// the page went away) cancels the request and closes its connection, before or after the head.
namespace quillet::platform::gtk {

/// Sends `message` (taken over) on `session` and returns the stream of its answer.
GInputStream* sendThroughTransport(SoupSession* session, SoupMessage* message);

/// A stream that answers at once with a failure frame carrying `reason`.
GInputStream* refusedTransportRequest(std::string_view reason);

}  // namespace quillet::platform::gtk
