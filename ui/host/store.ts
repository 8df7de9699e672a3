import { invoke } from "./bridge";

/**
 * The own origin's path that answers what `store.load` does, as a response of the scheme:
 * the other value texts as one JSON object on the first line, then, when the conversation is
 * kept one row per entry, its rows as one JSON list (never escaped into a string, which took
 * the host and the document about as long as reading the rows).
 */
const LOAD_PATH = "/__store__/load-split";
/** The scheme the host serves the document from. */
const OWN_SCHEME = "quillet:";

/**
 * Every stored key with its value text; `messages` comes as its whole JSON text. Read through
 * the own scheme, since a command's answer carries a long conversation many times slower;
 * the command serves elsewhere (a development server, tests).
 */
export async function loadStore(): Promise<Record<string, string>> {
  if (location.protocol !== OWN_SCHEME)
    return invoke<Record<string, string>>("store.load", {});
  let response: Response;
  try {
    response = await fetch(LOAD_PATH, { cache: "no-store" });
  } catch {
    return invoke<Record<string, string>>("store.load", {});
  }
  if (response.status === 404)
    return invoke<Record<string, string>>("store.load", {});
  if (!response.ok) throw new Error(await response.text());
  return splitValues(await response.text());
}

/** What `loadStoreRowByRow` gives: the value texts, and the conversation's rows when kept so. */
export interface StoredRows {
  /** Every value text but that of `messages` kept as rows. */
  values: Record<string, string>;
  /** The text of each row of `messages`, in order, when it is kept one row per entry. */
  rows?: string[];
}

/**
 * What `loadStore` gives, with the conversation's rows as one text each rather than joined
 * into one list, so that a row that is not JSON can be told from the others. Slower: for a
 * list that did not parse whole.
 */
export async function loadStoreRowByRow(): Promise<StoredRows> {
  if (location.protocol === OWN_SCHEME) {
    const response = await fetch(`${LOAD_PATH}?rows=each`, {
      cache: "no-store",
    });
    if (!response.ok) throw new Error(await response.text());
    const text = await response.text();
    const lineEnd = text.indexOf("\n");
    if (lineEnd < 0)
      return { values: JSON.parse(text) as Record<string, string> };
    return {
      values: JSON.parse(text.slice(0, lineEnd)) as Record<string, string>,
      rows: JSON.parse(text.slice(lineEnd + 1)) as string[],
    };
  }
  const values = await invoke<Record<string, string | string[]>>("store.load", {
    rows: "each",
  });
  const { messages, ...others } = values;
  return Array.isArray(messages)
    ? { values: others as Record<string, string>, rows: messages }
    : { values: values as Record<string, string> };
}

/** The value texts of the split answer; the list after the first line is the conversation's. */
function splitValues(text: string): Record<string, string> {
  const lineEnd = text.indexOf("\n");
  if (lineEnd < 0) return JSON.parse(text) as Record<string, string>;
  const values = JSON.parse(text.slice(0, lineEnd)) as Record<string, string>;
  values.messages = text.slice(lineEnd + 1);
  return values;
}

/** Replaces the value text of `key`, or removes the key when `value` is null. */
export function setStoreValue(
  key: string,
  value: string | null,
): Promise<null> {
  return invoke<null>("store.set", { key, value });
}

/**
 * Edits the conversation kept one row per entry, as `Array.prototype.splice` would: removes
 * `deleteCount` rows at `start` and inserts the entry texts there, in one transaction.
 */
export function spliceStoreRows(
  start: number,
  deleteCount: number,
  entries: readonly string[],
): Promise<null> {
  return invoke<null>("store.splice", {
    key: "messages",
    start,
    deleteCount,
    entries,
  });
}
