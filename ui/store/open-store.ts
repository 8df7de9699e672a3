// Opening the store: the host's value texts and the API key, read once before the first draw,
// with what earlier runs left elsewhere moved into place.

import { readCredential, writeCredential } from "../host/credentials";
import { loadStore, setStoreValue, spliceStoreRows } from "../host/store";
import { logWriteFailure } from "./diagnostics";
import type { DurableHost } from "./durable-writer";
import { CREDENTIAL_KEY, MESSAGES_KEY, settingKeys } from "./keys";
import type { StoreContents } from "./settings-store";

/** Removes every row the host holds: larger than any conversation. */
const ALL_ROWS = 2 ** 31 - 1;
/**
 * How long the first draw waits for the API key. A locked keyring answers only once the user
 * has dealt with its unlock prompt, which may be never; the key is taken when it comes.
 */
export const CREDENTIAL_WAIT_MS = 3000;

/** The durable copy in the host. */
export const hostStore: DurableHost = {
  setValue: setStoreValue,
  spliceRows: spliceStoreRows,
  writeCredential: (value) => writeCredential(CREDENTIAL_KEY, value),
};

/** Reads everything the store starts from, moving older copies into the host on the way. */
export async function readStoreContents(): Promise<StoreContents> {
  const loading = settle(loadStore);
  const credentialRead = settle(() => readCredential(CREDENTIAL_KEY));
  const [loaded, credential] = await Promise.all([
    loading,
    answeredWithin(credentialRead, CREDENTIAL_WAIT_MS),
  ]);
  const contents: StoreContents = {
    texts: "value" in loaded ? { ...loaded.value } : {},
    credential:
      credential !== undefined && "value" in credential
        ? credential.value
        : null,
  };
  if ("error" in loaded) contents.storeFailure = loaded.error;
  if (credential === undefined) {
    contents.credentialFailure = new Error(
      `the credential store did not answer within ${CREDENTIAL_WAIT_MS / 1000} s (it may be waiting to be unlocked)`,
    );
    contents.lateCredential = credentialRead.then((late) =>
      "value" in late ? late.value : Promise.reject(late.error),
    );
  } else if ("error" in credential) {
    contents.credentialFailure = credential.error;
  } else {
    await placeCredential(contents);
  }
  if (!("error" in loaded)) await moveLocalStorage(contents);
  delete contents.texts[CREDENTIAL_KEY];
  return contents;
}

/**
 * An API key an earlier run left among the value texts (the host's or the web view's) is
 * read as the key when the credential store holds none, and moved there; either way the
 * clear-text copies are removed once the credential store has the key.
 */
async function placeCredential(contents: StoreContents): Promise<void> {
  const local = webViewStorage();
  const leftInHost = contents.texts[CREDENTIAL_KEY];
  const leftLocally = local?.getItem(CREDENTIAL_KEY) ?? undefined;
  if (leftInHost === undefined && leftLocally === undefined) return;
  if (contents.credential === null) {
    const found = [leftInHost, leftLocally]
      .map(parsedText)
      .find((value) => value !== undefined);
    if (found === undefined) return;
    contents.credential = found;
    try {
      await writeCredential(CREDENTIAL_KEY, found);
    } catch (error) {
      // Used for this run; the copies stay so that a later run tries again.
      logWriteFailure(CREDENTIAL_KEY, error);
      return;
    }
  }
  local?.removeItem(CREDENTIAL_KEY);
  if (leftInHost !== undefined) {
    await setStoreValue(CREDENTIAL_KEY, null).catch((error: unknown) =>
      logWriteFailure(CREDENTIAL_KEY, error),
    );
  }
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
    if (key in contents.texts) {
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

/** What `outcome` settles to, or undefined when it takes longer than `waitMs`. */
function answeredWithin<T>(
  outcome: Promise<T>,
  waitMs: number,
): Promise<T | undefined> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<undefined>((resolve) => {
    timer = setTimeout(() => resolve(undefined), waitMs);
  });
  return Promise.race([outcome, late]).finally(() => clearTimeout(timer));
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
