// What the client takes from its platform: the transport, the clock, timers and randomness.
// Tests and a later host transport replace parts of it.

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
  // Looked up at each call: the web view's fetch must be called unbound from the global object,
  // and a transport installed later must be seen.
  fetch: (url, init) => globalThis.fetch(url, init),
  now: () => Date.now(),
  random: () => Math.random(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  startTimer: (ms, onFire) => {
    const handle = setTimeout(onFire, ms);
    return () => clearTimeout(handle);
  },
};
