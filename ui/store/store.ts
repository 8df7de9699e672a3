// The program's one store, opened before the first draw, and the plain functions over it.

import { hostStore, readStoreContents } from "./open-store";
import { SettingsStore, type SettingListener } from "./settings-store";

let current: SettingsStore | undefined;
let flushOnHide = false;

function openedStore(): SettingsStore {
  if (current === undefined)
    throw new Error("The settings store is read before it was opened");
  return current;
}

/**
 * Loads every value text and the API key (moving what earlier runs left elsewhere); resolves
 * once bindings can read synchronously. Opening again starts from the host's copy anew.
 */
export async function openStore(): Promise<void> {
  // What the open store still owes the host lands before the host is read again.
  await current?.flush();
  const contents = await readStoreContents();
  current?.close();
  const opened = new SettingsStore(contents, hostStore);
  current = opened;
  // A late failure changes nothing: reads already report the key as unreadable.
  contents.lateCredential?.then(
    (value) => opened.adoptCredential(value),
    () => undefined,
  );
  if (!flushOnHide) {
    flushOnHide = true;
    // A hidden document may be ended without notice; an unloading one surely is.
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") void flushStore();
    });
    window.addEventListener("pagehide", () => void flushStore());
  }
}

/**
 * The value of `key` by the bindings' rules: `absent` (null unless given) when there is no
 * value or it does not parse, undefined for the text "undefined".
 */
export function readSetting<T>(
  key: string,
  absent: T | null = null,
): T | null | undefined {
  return openedStore().read<T | null>(key, absent);
}

/** Stores `value` under `key`; every binding of the key holds it before this returns. */
export function writeSetting(key: string, value: unknown): boolean {
  return openedStore().write(key, value);
}

/**
 * Stores `entry` in place of the entry at `index` of the conversation, as `writeSetting` would
 * store the list with that one entry replaced, at a cost that does not grow with the list.
 * Returns false, with nothing changed, when the conversation is no list holding `index`.
 */
export function writeConversationEntry(index: number, entry: unknown): boolean {
  return openedStore().writeConversationEntry(index, entry);
}

/** Calls `listener` after every change of `key`; returns the function that stops it. */
export function subscribe(key: string, listener: SettingListener): () => void {
  return openedStore().subscribe(key, listener);
}

/** Writes every pending durable change now; resolves once the host has answered. */
export function flushStore(): Promise<void> {
  return current?.flush() ?? Promise.resolve();
}
