// A real DOM (happy-dom) for tests that also need Node's own fetch: the store's notifications
// and the views' hooks run on this window, while requests go over Node's HTTP client as they
// would over the web view's.

import { Window } from "happy-dom";

/** Makes a fresh happy-dom window the global window and document. */
export function installWindow(): void {
  const win = new Window({ url: "http://127.0.0.1/" });
  Object.assign(globalThis, {
    window: win,
    document: win.document,
    location: win.location,
    CustomEvent: win.CustomEvent,
    StorageEvent: win.StorageEvent,
    localStorage: win.localStorage,
  });
}
