// What the client takes from its platform: the transport, the clock, timers and randomness.
// Tests replace parts of it.

import { hostFetch, servedByHost } from "../host/transport";

/** The transport: the platform `fetch` or anything that behaves like it. */
export type FetchFunction = (
  url: string,
  init: RequestInit,
) => Promise<Response>;

/** The platform services the client uses. */
export interface ClientRuntime {
  fetch: FetchFunction;
  /** Milliseconds since the Unix epoch, for dates in `retry-after`. */
  now: () => number;
  /** Uniform in [0, 1), for the jitter of default waits. */
  random: () => number;
  /** Waits between attempts. */
  sleep: (ms: number) => Promise<void>;
  /** Starts an attempt's time-out; the returned function cancels it. */
  startTimer: (ms: number, onFire: () => void) => () => void;
}

/** The platform's own services. */
export const platformRuntime: ClientRuntime = {
  // In the program the host's transport carries the chat: the web view's own fetch would treat
  // the service as a cross-origin peer. Elsewhere (Node, a browser on the dev server) the
  // platform's fetch, looked up at each call and called unbound from the global object.
  fetch: (url, init) =>
    servedByHost() ? hostFetch(url, init) : globalThis.fetch(url, init),
  now: () => Date.now(),
  random: () => Math.random(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  startTimer: (ms, onFire) => {
    const handle = setTimeout(onFire, ms);
    return () => clearTimeout(handle);
  },
};
