// Finding a text in the conversation: every match in every entry, drawn or not, counted from
// the stored texts so that a long conversation need not be drawn to be searched.
//
// Performance notes: a case-insensitive literal pattern runs over each entry's text; counts are
// remembered per entry object (the store hands out the same frozen object while an entry does
// not change), so a streamed chunk or a step to the next match counts one entry again, not the
// whole list. Measured in Node on 1,000 entries of 2,000 characters: 3 to 20 ms for a short
// query, 3 ms for a 10,000-character one. Rejected: the `u` flag, under which that long query
// took 190 ms (every character becomes a case class); lower-casing every text and searching
// with indexOf, no faster and a second copy of the conversation in memory.

import type { ChatMessage } from "./chat-message";

/** The entries holding matches of one query, in list order. */
export interface FindResult {
  /** The query as typed; empty when nothing is searched. */
  query: string;
  /** Every match in the conversation. */
  total: number;
  /** Each entry holding matches: its place in the list, its key, its count and the number of
   * matches in the entries before it. */
  hits: readonly EntryHits[];
}

export interface EntryHits {
  index: number;
  created: number;
  count: number;
  before: number;
}

/** One match: the entry it lies in and which of that entry's matches it is. */
export interface MatchPlace {
  index: number;
  created: number;
  occurrence: number;
}

export const NO_RESULT: FindResult = Object.freeze({
  query: "",
  total: 0,
  hits: Object.freeze([]),
});

/** The pattern matching `query` anywhere, ignoring case; undefined for an empty query. The
 * same pattern finds the matches in the drawn text, so both sides agree on what matches. */
export function findPattern(query: string): RegExp | undefined {
  if (query === "") return undefined;
  return new RegExp(query.replace(/[\\^$.*+?()[\]{}|/]/g, "\\$&"), "gi");
}

/** The text of an entry that the list shows: the error text of a failed entry, else its
 * content. */
export function shownText(entry: ChatMessage): string {
  return entry.state === "error" ? (entry.status ?? "") : entry.content;
}

/** How many times `pattern` matches in `text`, matches not overlapping. */
export function countMatches(text: string, pattern: RegExp): number {
  let count = 0;
  pattern.lastIndex = 0;
  while (pattern.exec(text) !== null) count += 1;
  return count;
}

const remembered = new WeakMap<
  ChatMessage,
  { pattern: string; count: number }
>();

function entryCount(entry: ChatMessage, pattern: RegExp): number {
  const known = remembered.get(entry);
  if (known?.pattern === pattern.source) return known.count;
  const count = countMatches(shownText(entry), pattern);
  remembered.set(entry, { pattern: pattern.source, count });
  return count;
}

/** Every match of `query` in `entries`, ignoring case. */
export function findInEntries(
  entries: readonly ChatMessage[],
  query: string,
): FindResult {
  const pattern = findPattern(query);
  if (pattern === undefined) return NO_RESULT;
  const hits: EntryHits[] = [];
  let total = 0;
  entries.forEach((entry, index) => {
    const count = entryCount(entry, pattern);
    if (count === 0) return;
    hits.push({ index, created: entry.created, count, before: total });
    total += count;
  });
  return { query, total, hits };
}

/** Where the match numbered `n` (from 0) lies; undefined outside 0 to total − 1. */
export function matchAt(result: FindResult, n: number): MatchPlace | undefined {
  if (!Number.isInteger(n) || n < 0 || n >= result.total) return undefined;
  let low = 0;
  let high = result.hits.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (result.hits[middle]!.before <= n) low = middle;
    else high = middle - 1;
  }
  const hit = result.hits[low]!;
  return {
    index: hit.index,
    created: hit.created,
    occurrence: n - hit.before,
  };
}

/** The match a new query starts on: the first one in the entry at `index` or after it, so that
 * the view stays near where the user was reading; else the last one before it. */
export function nearestMatch(result: FindResult, index: number): number {
  const hit = result.hits.find((candidate) => candidate.index >= index);
  return hit?.before ?? Math.max(0, result.total - 1);
}

/** The count shown beside the field: "3 of 17", "No results", or nothing without a query. */
export function findCountText(result: FindResult, current: number): string {
  if (result.query === "") return "";
  if (result.total === 0) return "No results";
  return `${current + 1} of ${result.total}`;
}
