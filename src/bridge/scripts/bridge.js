// The command API of the document, injected before the document's own scripts. The host wraps
// this function as `(<this file>)(<window metadata as JSON>)`.
(metadata) => {
  "use strict";
  if (window.__QUILLET__) return;

  const handler = window.webkit.messageHandlers.quillet;
  const channels = new Map();
  let nextChannelId = 1;

  // A channel travels inside command arguments as {"__channel": id}; the host sends its
  // messages back through deliver() in order.
  class Channel {
    #id = nextChannelId++;
    onmessage = () => {};
    constructor() {
      channels.set(this.#id, this);
    }
    get id() {
      return this.#id;
    }
    toJSON() {
      return { __channel: this.#id };
    }
  }

  // Settles with the command's result or rejects with its error text.
  function invoke(name, args = {}) {
    let payload;
    try {
      payload = JSON.stringify({ cmd: name, args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return handler.postMessage(payload).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if ("error" in answer) throw answer.error;
        return answer.ok;
      },
      (error) => {
        throw error && error.message ? error.message : String(error);
      },
    );
  }

  function deliver(id, message) {
    const channel = channels.get(id);
    if (channel) channel.onmessage(message);
  }

  Object.defineProperty(window, "__QUILLET__", {
    value: Object.freeze({ invoke, Channel, metadata, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}
