// Token counts of entries' contents, remembered per entry: stored entries are frozen and
// shared, so a count taken once holds for as long as the entry exists.
//
// Performance notes: a send counts every entry of the conversation. Counts add up piece by
// piece, so the sum of the entries' counts equals counting them one after another, and each
// send counts only the entries it has not seen (usually its own text and the last answer).

import type { BpeEncoder } from "./tokens";

const counts = new WeakMap<object, number>();

/** The token count of `entry.content`, counted once per frozen entry; throws as the counter does. */
export function contentCount(
  encoder: BpeEncoder,
  entry: { readonly content: string },
): number {
  let count = counts.get(entry);
  if (count === undefined) {
    count = encoder.countTokens(entry.content);
    if (Object.isFrozen(entry)) counts.set(entry, count);
  }
  return count;
}

/** Records the count of a frozen entry's content taken elsewhere. */
export function rememberCount(
  entry: { readonly content: string },
  count: number,
): void {
  if (Object.isFrozen(entry)) counts.set(entry, count);
}
