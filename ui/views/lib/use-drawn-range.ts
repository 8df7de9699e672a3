import type { RefObject } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

/**
 * Entries drawn at first: the newest two exchanges. Each drawn answer costs its Markdown and
 * its layout before the first paint (in the program's engine about 50 ms for an answer of a
 * kilobyte with a list, code and a table), so a long conversation draws no more than fill the
 * window, adding above as many as the height of those drawn says are missing.
 */
export const kFirstDrawn = 4;
/** Entries added above each time the user scrolls near the top. */
export const kDrawnBatch = 40;

interface Keyed {
  created: number;
}

/**
 * The index of the oldest entry to draw: where the entry keyed `anchor` now stands (or, once
 * it is gone, where the oldest drawn entry stood before), but never fewer than the first draw's
 * count from the end, so that deleting the entries below an old one still leaves some drawn.
 * Without an anchor (the list was empty at first) every entry is drawn.
 */
export function firstDrawn(
  entries: readonly Keyed[],
  anchor: number | null,
  previous: number,
): number {
  if (anchor === null) return 0;
  let index =
    entries[previous]?.created === anchor
      ? previous
      : entries.findIndex((entry) => entry.created === anchor);
  if (index < 0) index = previous;
  return Math.max(0, Math.min(index, entries.length - kFirstDrawn));
}

/**
 * Draws only the newest entries of a long list, and older ones a batch at a time as the user
 * scrolls up towards the top of `area`, or while what is drawn does not fill it. Parsing every
 * answer before the first paint would keep the window blank for seconds on a long
 * conversation. Entries drawn once stay drawn while the list grows. Returns the index of the
 * oldest entry to draw, the scroll handler for `area`, and `drawFrom` to draw down from an
 * older entry. The entries' elements are the children of `area`'s first child. The area's own
 * scroll anchoring must be off (`overflow-anchor: none`): not every engine has it, and where it
 * has, its correction would add to this one.
 */
export function useDrawnRange(
  entries: readonly Keyed[],
  area: RefObject<HTMLElement>,
) {
  // The oldest drawn entry, by key.
  const [anchor, setAnchor] = useState<number | null>(
    () => entries[Math.max(0, entries.length - kFirstDrawn)]?.created ?? null,
  );
  const drawnFrom = useRef(0);
  const first = firstDrawn(entries, anchor, drawnFrom.current);
  drawnFrom.current = first;
  const entriesNow = useRef(entries);
  entriesNow.current = entries;

  const lastTop = useRef(0);
  // The oldest drawn entry's element and its offset from the top of the view, taken before
  // older entries go in above, so that what the user looks at stays where it is. Measured on
  // the entry itself to the fraction of a pixel: the whole-pixel scroll height moved it by up
  // to one.
  const kept = useRef<{ element: Element; offset: number } | null>(null);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    const held = kept.current;
    if (held !== null) {
      // An entry deleted in the same render leaves nothing to hold in place.
      if (held.element.isConnected)
        element.scrollBy({
          top: offsetIn(element, held.element) - held.offset,
          behavior: "instant",
        });
      lastTop.current = element.scrollTop;
      kept.current = null;
    }
    if (first > 0 && unfilled(element))
      drawOlder(entriesToFill(element, entries.length - first));
  });

  const onScroll = () => {
    const element = area.current!;
    const top = element.scrollTop;
    // Only a move upwards asks for more: the list's own glide to the end starts at the top.
    const upwards = top < lastTop.current;
    lastTop.current = top;
    if (kept.current !== null) {
      kept.current.offset = offsetIn(element, kept.current.element);
      return;
    }
    if (!upwards || top > element.clientHeight || drawnFrom.current === 0)
      return;
    drawOlder(kDrawnBatch);
  };

  // Draws `count` more above, keeping what the user looks at where it is.
  function drawOlder(count: number) {
    const element = area.current!;
    const oldestDrawn = element.firstElementChild?.firstElementChild;
    if (oldestDrawn)
      kept.current = {
        element: oldestDrawn,
        offset: offsetIn(element, oldestDrawn),
      };
    const oldest = Math.max(0, drawnFrom.current - count);
    setAnchor(entriesNow.current[oldest]!.created);
  }

  // Draws every entry from `index` on, for a find that steps to an entry not drawn yet.
  const drawFrom = useCallback((index: number) => {
    const entry = entriesNow.current[index];
    if (entry !== undefined && index < drawnFrom.current)
      setAnchor(entry.created);
  }, []);

  return { first, onScroll, drawFrom };
}

/**
 * About how many more entries of the height of the `drawn` ones make `area` overflow: one step
 * even for a tall window of short entries, where a fixed few at a time would cost a layout
 * each before the first paint.
 */
function entriesToFill(area: HTMLElement, drawn: number): number {
  const perEntry = area.scrollHeight / Math.max(1, drawn);
  return Math.ceil((area.clientHeight - area.scrollHeight) / perEntry) + 1;
}

/** Where `child` stands below the top of the view of `area`, to the fraction of a pixel. */
function offsetIn(area: HTMLElement, child: Element): number {
  return child.getBoundingClientRect().top - area.getBoundingClientRect().top;
}

/** Whether `area` shows all it holds, and so gives the user no way up to older entries. */
function unfilled(area: HTMLElement): boolean {
  return area.clientHeight > 0 && area.scrollHeight <= area.clientHeight;
}
