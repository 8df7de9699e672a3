import type { RefObject } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

import type { ChatMessage } from "../../core/chat-message";
import {
  findCountText,
  findInEntries,
  type FindResult,
  findPattern,
  type MatchPlace,
  matchAt,
  nearestMatch,
  NO_RESULT,
} from "../../core/find-matches";
import { clearHighlights, matchRanges, paintHighlights } from "./find-ranges";

interface FindOptions {
  messages: readonly ChatMessage[];
  /** The scrolling list area. */
  area: RefObject<HTMLElement>;
  /** The index of the oldest drawn entry, and the way to draw older ones. */
  first: number;
  drawFrom: (index: number) => void;
}

/** The room the find field takes over the top of the list; a match under it is hidden. */
const FIELD_COVER_PX = 56;

/**
 * Find in the conversation: the matches are counted over every entry's text (drawn or not),
 * highlighted in the drawn entries without touching their element trees, and stepped through,
 * drawing older entries when the next match lies among them.
 */
export function useFind({ messages, area, first, drawFrom }: FindOptions) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [current, setCurrent] = useState(0);
  const [focusRequest, setFocusRequest] = useState(0);
  // Scroll the current match into view at the next draw: set by the user's steps only, never
  // by a chunk that redraws the list.
  const reveal = useRef(false);
  const focusBefore = useRef<Element | null>(null);

  // A typed query is searched once: the step to the nearest match and the next draw share it.
  const lastSearch = useRef<{
    messages: readonly ChatMessage[];
    query: string;
    result: FindResult;
  } | null>(null);
  const searched = (text: string): FindResult => {
    const last = lastSearch.current;
    if (last?.messages === messages && last.query === text) return last.result;
    const result = findInEntries(messages, text);
    lastSearch.current = { messages, query: text, result };
    return result;
  };
  const result = open ? searched(query) : NO_RESULT;
  // Deleted entries can take the current match away.
  const shown = Math.min(current, Math.max(0, result.total - 1));

  const show = useCallback(() => {
    if (document.activeElement?.closest("[data-find]") === null)
      focusBefore.current = document.activeElement;
    setOpen(true);
    setFocusRequest((request) => request + 1);
  }, []);

  const close = useCallback(() => {
    setOpen(false);
    clearHighlights();
    const before = focusBefore.current;
    focusBefore.current = null;
    if (before instanceof HTMLElement && before.isConnected)
      before.focus({ preventScroll: true });
  }, []);

  const search = (text: string) => {
    setQuery(text);
    setCurrent(
      nearestMatch(searched(text), topEntryIndex(area.current, first)),
    );
    reveal.current = true;
  };

  const step = (delta: 1 | -1) => {
    if (result.total === 0) return;
    setCurrent((shown + delta + result.total) % result.total);
    reveal.current = true;
  };

  useLayoutEffect(() => {
    const element = area.current;
    const place = matchAt(result, shown);
    if (!open || element === null || place === undefined) {
      clearHighlights();
      return;
    }
    if (reveal.current && place.index < first) {
      drawFrom(place.index); // the next draw has it
      return;
    }
    const target = paintMatches(element, result, place);
    if (reveal.current && target !== undefined) {
      reveal.current = false;
      scrollIntoArea(element, target);
    }
  });

  return {
    open,
    query,
    countText: findCountText(result, shown),
    canStep: result.total > 0,
    focusRequest,
    show,
    close,
    search,
    next: () => step(1),
    previous: () => step(-1),
  };
}

/** Highlights the matches in every drawn entry that holds some; returns the current match's
 * range (or its entry, when the drawn text shows fewer matches than the stored one). */
function paintMatches(
  area: HTMLElement,
  result: FindResult,
  place: MatchPlace,
): Range | Element | undefined {
  const pattern = findPattern(result.query)!;
  const holding = new Set(result.hits.map((hit) => hit.created));
  const all: Range[] = [];
  let target: Range | Element | undefined;
  for (const entry of area.querySelectorAll<HTMLElement>("[data-created]")) {
    const created = Number(entry.dataset.created);
    if (!holding.has(created)) continue;
    const text = entry.querySelector("[data-entry-text]");
    if (text === null) continue;
    const ranges = matchRanges(text, pattern);
    for (const range of ranges) all.push(range);
    if (created === place.created)
      target = ranges[Math.min(place.occurrence, ranges.length - 1)] ?? entry;
  }
  paintHighlights(all, target instanceof Range ? target : undefined);
  return target;
}

/** The index of the first entry whose view reaches into the area, found by halving over the
 * drawn entries (they lie in list order, top to bottom). */
function topEntryIndex(area: HTMLElement | null, first: number): number {
  if (area === null) return first;
  const top = area.getBoundingClientRect().top;
  const entries = area.querySelectorAll("[data-created]");
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (entries[middle]!.getBoundingClientRect().bottom > top) high = middle;
    else low = middle + 1;
  }
  return first + low;
}

/** Scrolls `target` to the middle of the area, unless it is already in plain view. */
function scrollIntoArea(area: HTMLElement, target: Range | Element) {
  const box = target.getBoundingClientRect();
  const view = area.getBoundingClientRect();
  if (box.top >= view.top + FIELD_COVER_PX && box.bottom <= view.bottom) return;
  const offset =
    box.top - view.top - Math.max(0, (view.height - box.height) / 2);
  // At once: the area glides smoothly by its own style, too slowly over a long conversation.
  area.scrollTo({ top: area.scrollTop + offset, behavior: "instant" });
}
