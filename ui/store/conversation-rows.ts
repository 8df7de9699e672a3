// The conversation as readers share it: one frozen array of frozen entries, each entry equal to
// parsing its stored text.
//
// Performance notes: a streamed chunk replaces one entry of a long list. Serialising or parsing
// the whole list per chunk costs about 15 ms per MB in a web view, so only entries that are new
// objects are serialised (and parsed back, so readers see what the text holds); entries already
// held are recognised by identity, the unchanged ends of the list by a pointer comparison. The
// text of an entry that came from the host is worked out only if the whole list must be sent.

/** Text of each entry this store holds; null while the text has not been needed yet. */
const entryTexts = new WeakMap<object, string | null>();

/** Freezes `value` and everything it holds, without recursion (hand-edited input nests deep). */
export function deepFreeze<T>(value: T): T {
  const pending: unknown[] = [value];
  while (pending.length > 0) {
    const item = pending.pop();
    if (typeof item !== "object" || item === null || Object.isFrozen(item))
      continue;
    Object.freeze(item);
    for (const member of Object.values(item)) pending.push(member);
  }
  return value;
}

/**
 * Takes a parsed list from the host as the shared value; its entries' texts are left unknown
 * (those of rows that did not parse excepted).
 */
export function adoptParsedRows(parsed: unknown[]): readonly unknown[] {
  for (const entry of parsed) {
    if (typeof entry === "object" && entry !== null && !entryTexts.has(entry))
      entryTexts.set(entry, null);
  }
  return deepFreeze(parsed);
}

/**
 * Stands in the list for a stored row that is not JSON: no entry to any reader (an empty
 * object), and written back as the very text it was read as, so that no write replaces it.
 */
export function unreadableRow(text: string): object {
  const row = Object.freeze({});
  entryTexts.set(row, text);
  return row;
}

/** The JSON text of an entry of a shared list. */
export function entryText(entry: unknown): string {
  if (typeof entry !== "object" || entry === null) return JSON.stringify(entry);
  let text = entryTexts.get(entry);
  if (text == null) {
    text = JSON.stringify(entry);
    entryTexts.set(entry, text);
  }
  return text;
}

/** The part of `next` that differs from `previous`, by identity: start, removed count, added. */
export interface RowChange {
  start: number;
  deleteCount: number;
  inserted: readonly unknown[];
}

/** The smallest single splice turning `previous` into `next`, by the identity of entries. */
export function changedRange(
  previous: readonly unknown[],
  next: readonly unknown[],
): RowChange {
  const shorter = Math.min(previous.length, next.length);
  let start = 0;
  while (start < shorter && previous[start] === next[start]) start += 1;
  let tail = 0;
  while (
    tail < shorter - start &&
    previous[previous.length - 1 - tail] === next[next.length - 1 - tail]
  )
    tail += 1;
  return {
    start,
    deleteCount: previous.length - start - tail,
    inserted: next.slice(start, next.length - tail),
  };
}

/**
 * The shared value for a write of `next` over `previous`: entries held already are kept as they
 * are, new ones are serialised and parsed back, frozen. Throws when an entry cannot be
 * serialised (a cycle, a BigInt); nothing is changed then.
 */
export function adoptWrittenRows(
  previous: readonly unknown[],
  next: readonly unknown[],
): readonly unknown[] {
  const { start, inserted } = changedRange(previous, next);
  const tailStart = start + inserted.length;
  // Spread, not slice: `next` is often a frozen list, whose slice V8 copies slowly.
  const adopted = [...next];
  for (let index = start; index < tailStart; index += 1) {
    adopted[index] = adoptEntry(next[index]);
  }
  return Object.freeze(adopted);
}

/**
 * The shared value after replacing the entry at `index` of `previous` with `entry`, serialised
 * and parsed back, frozen: one copy of the list's pointers, nothing compared. Throws as
 * `adoptWrittenRows` does.
 */
export function adoptReplacedRow(
  previous: readonly unknown[],
  index: number,
  entry: unknown,
): readonly unknown[] {
  const adopted = adoptEntry(entry);
  const next = [...previous];
  next[index] = adopted;
  return Object.freeze(next);
}

function adoptEntry(entry: unknown): unknown {
  if (typeof entry === "object" && entry !== null && entryTexts.has(entry))
    return entry;
  // JSON.stringify gives undefined for undefined and functions; inside an array they read as null.
  const text = JSON.stringify(entry) ?? "null";
  const parsed: unknown = deepFreeze(JSON.parse(text));
  if (typeof parsed === "object" && parsed !== null)
    entryTexts.set(parsed, text);
  return parsed;
}
