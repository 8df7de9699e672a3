import { currentWindowLabel, invoke } from "./bridge";

/** Closes this document's window; the application quits with it. */
export function closeWindow(): Promise<null> {
  return invoke("window.close", { label: currentWindowLabel() });
}

/** Minimises this document's window. */
export function minimizeWindow(): Promise<null> {
  return invoke("window.minimize", { label: currentWindowLabel() });
}

/** Maximises this document's window. */
export function maximizeWindow(): Promise<null> {
  return invoke("window.maximize", { label: currentWindowLabel() });
}

/** Maximises this document's window, or restores it when it is maximised. */
export function toggleMaximizeWindow(): Promise<null> {
  return invoke("window.toggleMaximize", { label: currentWindowLabel() });
}

/** Moves this document's window with the pointer while the primary button press in progress is held. */
export function startDragging(): Promise<null> {
  return invoke("window.startDrag");
}
