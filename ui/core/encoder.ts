// The one cl100k_base encoder of the run: loading starts when the user starts typing (or at a
// send), so that sends made once it is ready count without waiting.

import { type BpeEncoder, getEncoding } from "./tokens";

let ready: BpeEncoder | undefined;
let loading: Promise<BpeEncoder> | undefined;

/** Starts loading the encoder if it is not loading yet; resolves to it. */
export function loadEncoder(): Promise<BpeEncoder> {
  if (loading === undefined) {
    loading = getEncoding("cl100k_base").then(
      (encoder) => (ready = encoder),
      (error: unknown) => {
        // A failed start is not kept, so the next send tries again.
        loading = undefined;
        throw error;
      },
    );
  }
  return loading;
}

/** The encoder if it is ready, so that a send need not wait a turn of the event loop. */
export function readyEncoder(): BpeEncoder | undefined {
  return ready;
}
