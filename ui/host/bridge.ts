/** A JSON value as it crosses the bridge. */
export type Json =
  null | boolean | number | string | Json[] | { [key: string]: Json };

/** A channel the host streams messages over while a command runs. */
export interface HostChannel<T = unknown> {
  onmessage: (message: T) => void;
}

interface WindowMetadata {
  label: string;
}

/** What the host injects into every document of its windows before the document's scripts. */
export interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <T = unknown>() => HostChannel<T>;
  metadata: {
    currentWindow: WindowMetadata;
    windows: WindowMetadata[];
    /** The language tag of the user's time format (LC_TIME), where the desktop sets one. */
    timeLocale?: string;
  };
}

declare global {
  interface Window {
    __QUILLET__?: HostBridge;
  }
}

function host(): HostBridge {
  const bridge = window.__QUILLET__;
  if (!bridge)
    throw new Error("The host bridge is not available in this document");
  return bridge;
}

/** Issues a host command; resolves with its result, rejects with its error text. */
export function invoke<T>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return host().invoke(name, args) as Promise<T>;
}

/** Creates a channel to pass as a command argument. */
export function createChannel<T>(
  onmessage: (message: T) => void,
): HostChannel<T> {
  const channel = new (host().Channel)<T>();
  channel.onmessage = onmessage;
  return channel;
}

/** The label of the window this document is shown in ("main"). */
export function currentWindowLabel(): string {
  return host().metadata.currentWindow.label;
}

/** The locale times of day follow, as the host read it from the desktop; none outside it. */
export function hostTimeLocale(): string | undefined {
  return globalThis.window?.__QUILLET__?.metadata.timeLocale;
}
