// The program's one store, opened before the first draw, and the plain functions over it.

import {
  CREDENTIAL_WAIT_MS,
  type CredentialOutcome,
  hostStore,
  loadHostCopy,
  readStoreContents,
} from "./open-store";
import { SettingsStore, type SettingListener } from "./settings-store";

let current: SettingsStore | undefined;
let credentialRead: Promise<void> = Promise.resolve();
let credentialAnswered = true;
let flushOnHide = false;

function openedStore(): SettingsStore {
  if (current === undefined)
    throw new Error("The settings store is read before it was opened");
  return current;
}

/**
 * Loads every value text (moving what earlier runs left elsewhere); resolves once bindings can
 * read synchronously. The API key comes a little later (`whenCredentialRead`). Opening again
 * starts from the host's copy anew.
 */
export async function openStore(
  readCredentialAfter: Promise<void> = Promise.resolve(),
): Promise<void> {
  // What the open store still owes the host lands before the host is read again. On the first
  // opening the host is asked at once, so that the caller can work while it reads.
  if (current !== undefined) await current.flush();
  let opened: SettingsStore | undefined;
  const { contents, credential } = await readStoreContents(
    () => opened?.credentialWritten() ?? false,
    readCredentialAfter,
  );
  current?.close();
  opened = new SettingsStore(contents, hostStore, { reload: loadHostCopy });
  current = opened;
  credentialAnswered = false;
  const reading = takeCredential(opened, credential).finally(() => {
    if (credentialRead === reading) credentialAnswered = true;
  });
  credentialRead = reading;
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
 * Resolves once the API key's read has answered, or has taken so long that reads report the
 * key as unreadable; a send reads the key only then.
 */
export function whenCredentialRead(): Promise<void> {
  return credentialRead;
}

/** Whether `whenCredentialRead` has resolved, so that a send need not wait a turn. */
export function isCredentialRead(): boolean {
  return credentialAnswered;
}

/** Gives `store` the API key when its read answers; waits at most CREDENTIAL_WAIT_MS. */
async function takeCredential(
  store: SettingsStore,
  read: Promise<CredentialOutcome>,
): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<undefined>((resolve) => {
    timer = setTimeout(() => resolve(undefined), CREDENTIAL_WAIT_MS);
  });
  const outcome = await Promise.race([read, late]);
  clearTimeout(timer);
  if (outcome === undefined) {
    store.failCredential(
      new Error(
        `the credential store did not answer within ${CREDENTIAL_WAIT_MS / 1000} s (it may be waiting to be unlocked)`,
      ),
    );
    // A late failure changes nothing: reads already report the key as unreadable.
    void read.then((late) => {
      if ("value" in late) store.adoptCredential(late.value);
    });
  } else if ("error" in outcome) {
    store.failCredential(outcome.error);
  } else {
    store.adoptCredential(outcome.value);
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

/**
 * Why the stored values could not be read, while they have not been (they are read again
 * until they are, and nothing written meanwhile replaces them); null once read.
 */
export function storeReadFailure(): unknown {
  return openedStore().readFailure();
}

/** Calls `listener` when `storeReadFailure` changes; returns the function that stops it. */
export function subscribeStoreReadFailure(
  listener: SettingListener,
): () => void {
  return openedStore().subscribeReadState(listener);
}

/** Writes every pending durable change now; resolves once the host has answered. */
export function flushStore(): Promise<void> {
  return current?.flush() ?? Promise.resolve();
}
