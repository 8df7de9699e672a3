// The host closes the window only once the document has handed over what it still holds:
// writes trail the in-memory copy by up to a quarter second, and a quit in that time would
// otherwise lose them. The host calls this entry point and waits, briefly, for its promise.

import { flushStore } from "./store";

/** The name the host calls; it lives in the document's own world. */
const FLUSH_ENTRY = "__QUILLET_FLUSH__";

/** Lets the host ask for every pending durable write now; resolves once the host answered them. */
export function offerFlushToHost(): void {
  Object.defineProperty(window, FLUSH_ENTRY, {
    value: (): Promise<void> => flushStore(),
    configurable: false,
    writable: false,
  });
}
