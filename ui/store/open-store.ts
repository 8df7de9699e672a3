// Opening the store: the host's value texts, read before the first draw, with what earlier
// runs left elsewhere moved into place; and the API key, whose read the first draw does not
// wait for (the Secret Service answers later than the host, and a locked keyring perhaps never).

import { readCredential, writeCredential } from "../host/credentials";
import {
  loadStore,
  loadStoreRowByRow,
  setStoreValue,
  spliceStoreRows,
} from "../host/store";
import { unreadableRow } from "./conversation-rows";
import { logParseFailure, logWriteFailure } from "./diagnostics";
import type { DurableHost } from "./durable-writer";
import { CREDENTIAL_KEY, MESSAGES_KEY, settingKeys } from "./keys";
import type { HostCopy, StoreContents } from "./settings-store";

/** Removes every row the host holds: larger than any conversation. */
const ALL_ROWS = 2 ** 31 - 1;
/**
 * How long the API key's read may take before reads report it as unreadable. A locked keyring
 * answers only once the user has dealt with its unlock prompt, which may be never; the key is
 * taken when it comes.
 */
export const CREDENTIAL_WAIT_MS = 3000;

/** The durable copy in the host. */
export const hostStore: DurableHost = {
  setValue: setStoreValue,
  spliceRows: spliceStoreRows,
  writeCredential: (value) => writeCredential(CREDENTIAL_KEY, value),
};

/** How the API key's read ended: the key (null: none is kept), or why it could not be read. */
export type CredentialOutcome = { value: string | null } | { error: unknown };

/**
 * Reads the value texts, moving older copies into the host on the way. The API key's read
 * starts once `readKeyAfter` resolves and is handed back under way, as `credential`.
 * `keyEntered` tells whether the user has entered a key since; an earlier run's clear-text
 * copy of the key is moved into the credential store only while none was entered.
 */
export async function readStoreContents(
  keyEntered: () => boolean,
  readKeyAfter: Promise<void>,
): Promise<{
  contents: StoreContents;
  credential: Promise<CredentialOutcome>;
}> {
  const loading = settle(loadHostCopy);
  const stored = readKeyAfter.then(() =>
    settle(() => readCredential(CREDENTIAL_KEY)),
  );
  const loaded = await loading;
  const contents: StoreContents =
    "value" in loaded
      ? { texts: { ...loaded.value.texts }, rows: loaded.value.rows }
      : { texts: {} };
  const leftInHost = contents.texts[CREDENTIAL_KEY];
  delete contents.texts[CREDENTIAL_KEY];
  if ("error" in loaded) contents.storeFailure = loaded.error;
  else await moveLocalStorage(contents);
  const credential = stored.then(async (outcome): Promise<CredentialOutcome> =>
    "error" in outcome
      ? outcome
      : { value: await placeCredential(outcome.value, leftInHost, keyEntered) },
  );
  return { contents, credential };
}

/**
 * The host's value texts, the conversation parsed when it is a list. A list that does not parse
 * whole is read again one row at a time: a row that is not JSON then costs only itself.
 */
export async function loadHostCopy(): Promise<HostCopy> {
  const texts = await loadStore();
  const text = texts[MESSAGES_KEY];
  if (text === undefined || text === "" || text === "undefined")
    return { texts };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return (await loadRowByRow()) ?? { texts };
  }
  if (!Array.isArray(parsed)) return { texts };
  delete texts[MESSAGES_KEY];
  return { texts, rows: parsed };
}

/**
 * The host's copy with each row of the conversation parsed on its own, or undefined when the
 * conversation is kept as one text (which the next write replaces). A failure to read it this
 * way fails the load, so that the conversation is read again rather than written over.
 */
async function loadRowByRow(): Promise<HostCopy | undefined> {
  const { values, rows } = await loadStoreRowByRow();
  if (rows === undefined) return undefined;
  return { texts: values, rows: rows.map(parsedRow) };
}

/** The entry a row's text holds, or, for a text that is not JSON, a stand-in that keeps it. */
function parsedRow(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (error) {
    logParseFailure(error);
    return unreadableRow(text);
  }
}

/**
 * The API key to use when the credential store gave `stored`: an earlier run's copy left among
 * the value texts (the host's, `leftInHost`, or the web view's) when the credential store holds
 * none and the user has entered none, moved there; either way the clear-text copies are
 * removed once the credential store has a key.
 */
async function placeCredential(
  stored: string | null,
  leftInHost: string | undefined,
  keyEntered: () => boolean,
): Promise<string | null> {
  const local = webViewStorage();
  const leftLocally = local?.getItem(CREDENTIAL_KEY) ?? undefined;
  if (leftInHost === undefined && leftLocally === undefined) return stored;
  if (stored === null && !keyEntered()) {
    const found = [leftInHost, leftLocally]
      .map(parsedText)
      .find((value) => value !== undefined);
    if (found === undefined) return null;
    try {
      await writeCredential(CREDENTIAL_KEY, found);
    } catch (error) {
      // Used for this run; the copies stay so that a later run tries again.
      logWriteFailure(CREDENTIAL_KEY, error);
      return found;
    }
    stored = found;
  }
  local?.removeItem(CREDENTIAL_KEY);
  if (leftInHost !== undefined) {
    await setStoreValue(CREDENTIAL_KEY, null).catch((error: unknown) =>
      logWriteFailure(CREDENTIAL_KEY, error),
    );
  }
  return stored;
}

/**
 * Keys an earlier run kept in the web view's localStorage move into the host once: the host's
 * own value wins, and a key leaves localStorage only after the host has stored it.
 */
async function moveLocalStorage(contents: StoreContents): Promise<void> {
  const local = webViewStorage();
  if (local === undefined) return;
  for (const key of settingKeys) {
    if (key === CREDENTIAL_KEY) continue;
    const text = local.getItem(key);
    if (text === null) continue;
    if (
      key in contents.texts ||
      (key === MESSAGES_KEY && contents.rows !== undefined)
    ) {
      local.removeItem(key);
      continue;
    }
    contents.texts[key] = text;
    try {
      if (key === MESSAGES_KEY) {
        const rows = listEntries(text);
        if (rows === undefined) await setStoreValue(key, text);
        else await spliceStoreRows(0, ALL_ROWS, rows);
      } else {
        await setStoreValue(key, text);
      }
      local.removeItem(key);
    } catch (error) {
      logWriteFailure(key, error);
      if (key === MESSAGES_KEY) contents.conversationInHost = false;
    }
  }
}

/** The entry texts of a JSON list, or undefined when `text` is not one. */
function listEntries(text: string): string[] | undefined {
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return undefined;
    return parsed.map((entry) => JSON.stringify(entry) ?? "null");
  } catch {
    return undefined;
  }
}

/** The text a value text holds when it is a JSON string. */
function parsedText(text: string | undefined): string | undefined {
  if (text === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "string" ? value : undefined;
  } catch {
    return undefined;
  }
}

/** The web view's own localStorage, when the document may use it. */
function webViewStorage(): Storage | undefined {
  try {
    return window.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** The outcome of `start`, whether it throws at once or rejects later. */
async function settle<T>(
  start: () => Promise<T>,
): Promise<{ value: T } | { error: unknown }> {
  try {
    return { value: await start() };
  } catch (error) {
    return { error };
  }
}
