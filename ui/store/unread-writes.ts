// What becomes of a key written while the host's copy could not be read, once it is read. The
// document wrote over a value it never saw (its default), so writing its value through would
// erase what the user stored: the stored value is kept, and only what the document added on
// top of nothing is carried over where that has a meaning.

import { MESSAGES_KEY } from "./keys";

/** The key of the running totals, which only ever grow. */
const TOTALS_KEY = "stats";

/** How a written value joins the stored one: `{ value }` to write, or undefined to keep the stored. */
export type UnreadMerge = { value: unknown } | undefined;

/**
 * The value to write for `key` once the host's copy is read. `stored` is what the host holds
 * (undefined: nothing, or a text that does not parse, which the next write replaces anyway);
 * `written` is what the document wrote meanwhile.
 */
export function mergeUnreadWrite(
  key: string,
  stored: unknown,
  written: unknown,
): UnreadMerge {
  if (stored === undefined) return { value: written };
  if (key === MESSAGES_KEY)
    // The entries sent meanwhile go after the stored ones; the greeting the document started
    // from comes along as an entry of its own, which costs nothing stored.
    return Array.isArray(stored) && Array.isArray(written)
      ? { value: [...(stored as unknown[]), ...(written as unknown[])] }
      : undefined;
  if (key === TOTALS_KEY) return addedTotals(stored, written);
  // A setting the user stored is not overwritten by one chosen over a default it replaced.
  return undefined;
}

/** The stored totals with what was counted meanwhile (from zero) added field by field. */
function addedTotals(stored: unknown, written: unknown): UnreadMerge {
  if (!isRecord(stored) || !isRecord(written)) return undefined;
  const sum: Record<string, unknown> = { ...stored };
  for (const [field, added] of Object.entries(written)) {
    const base = stored[field];
    if (typeof added !== "number") continue;
    if (typeof base === "number") sum[field] = base + added;
    else if (base === undefined) sum[field] = added;
  }
  return { value: sum };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
