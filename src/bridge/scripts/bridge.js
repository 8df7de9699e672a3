// The command API of the document, injected before the document's own scripts. The host wraps
// this function as `(<this file>)(<window metadata as JSON>, <the port's tag as JSON>)`.
// Calls travel over a message port that the host's own script world posts to this window at
// document start; until it arrives, calls wait in order.
(metadata, portTag) => {
  "use strict";
  if (window.__QUILLET__) return;

  const channels = new Map();
  const pendingCalls = new Map();
  const waitingMessages = [];
  let nextChannelId = 1;
  let nextCallId = 1;
  let port = null;

  function send(message) {
    if (port) port.postMessage(message);
    else waitingMessages.push(message);
  }

  function onHostMessage(event) {
    const data = event.data;
    if (!data) return;
    if ("channel" in data) {
      const channel = channels.get(data.channel);
      if (channel) channel.onmessage(data.message);
      return;
    }
    const settle = pendingCalls.get(data.id);
    if (!settle) return;
    pendingCalls.delete(data.id);
    settle(data.reply);
  }

  // Only the message the host's world posted to this very window at document start carries
  // the port; it is taken before any listener of the document's own can see it.
  function takePort(event) {
    if (
      event.source !== window ||
      event.data !== portTag ||
      event.ports.length !== 1
    )
      return;
    event.stopImmediatePropagation();
    window.removeEventListener("message", takePort, true);
    port = event.ports[0];
    port.onmessage = onHostMessage;
    for (const message of waitingMessages.splice(0)) port.postMessage(message);
  }
  window.addEventListener("message", takePort, true);

  // A channel travels inside command arguments as {"__channel": id}; the host's messages for
  // it arrive over the port in order.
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
      // Arguments no JSON text can hold (a cycle, nesting past the engine's stack).
      return Promise.reject(`invalid args for command \`${name}\`: ${error}`);
    }
    const id = nextCallId++;
    return new Promise((resolve) => {
      pendingCalls.set(id, resolve);
      send({ id, payload });
    }).then((reply) => {
      const answer = JSON.parse(reply);
      if ("error" in answer) throw answer.error;
      return answer.ok;
    });
  }

  Object.defineProperty(window, "__QUILLET__", {
    value: Object.freeze({ invoke, Channel, metadata }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}
