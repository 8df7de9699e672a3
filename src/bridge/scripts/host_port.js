// Runs in the host's own script world of the top document, the only place where the host's
// message handler exists: neither the document's own scripts nor any frame can reach it. At
// document start it hands the document's bridge one end of a message channel and carries
// calls to the host and answers and channel messages back over it. The host wraps this
// function as `(<this file>)(<the port's tag as JSON>)`.
(portTag) => {
  "use strict";
  const handler = window.webkit.messageHandlers.quillet;
  const { port1: toDocument, port2: forDocument } = new MessageChannel();

  function answer(id, reply) {
    toDocument.postMessage({ id, reply });
  }

  // A call: {id, payload} where payload is the call's JSON text. The host checks everything
  // in it; here only its shape.
  toDocument.onmessage = (event) => {
    const call = event.data;
    if (
      !call ||
      typeof call.id !== "number" ||
      typeof call.payload !== "string"
    )
      return;
    handler.postMessage(call.payload).then(
      (reply) => answer(call.id, reply),
      (error) =>
        answer(
          call.id,
          JSON.stringify({ error: String(error && error.message) }),
        ),
    );
  };

  // The host delivers channel messages by evaluating this in this world.
  Object.defineProperty(globalThis, "__quilletChannelMessage", {
    value: (channel, message) => toDocument.postMessage({ channel, message }),
  });

  window.postMessage(portTag, window.location.origin, [forDocument]);
}
