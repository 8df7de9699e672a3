import type { RefObject } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

import { fadeIn, kMenuFadeMs } from "./fade-in";
import { useOutsidePress } from "./use-outside-press";

/** Where the pointer was when a floating element was asked to open. */
export interface Pointer {
  x: number;
  y: number;
}

/** Places an open floating element of the given size for the pointer; returns left and top. */
export type Placement = (
  pointer: Pointer,
  width: number,
  height: number,
) => { left: number; top: number };

// Closed elements are parked off-screen, still laid out, so their size is known on opening.
const kParked = "-9999px";

/**
 * The state of a menu or panel that opens at the pointer: parked while closed, placed by
 * `place` and faded in when opened, closed at once by a mouse press outside it.
 * Returns the element's ref, whether it has ever opened (until then it need not be drawn),
 * and the open and close functions.
 */
export function useFloating(place: Placement) {
  const element = useRef<HTMLDivElement>(null);
  const [pointer, setPointer] = useState<Pointer | null>(null);
  const [drawn, setDrawn] = useState(false);
  const close = useCallback(() => setPointer(null), []);
  useOutsidePress(element as RefObject<Element>, pointer !== null, close);

  useLayoutEffect(() => {
    const floating = element.current;
    if (!floating) return;
    if (!pointer) {
      for (const fade of floating.getAnimations()) fade.cancel();
      floating.style.left = kParked;
      floating.style.top = kParked;
      floating.style.opacity = "0";
      return;
    }
    // Text laid out far off-screen can measure a fraction of a pixel wider or narrower than
    // at its place, so the size is taken again once there.
    for (let pass = 0; pass < 2; pass++) {
      const size = floating.getBoundingClientRect();
      const { left, top } = place(pointer, size.width, size.height);
      floating.style.left = `${left}px`;
      floating.style.top = `${top}px`;
    }
    floating.style.opacity = "1";
    fadeIn(floating, kMenuFadeMs);
  }, [pointer, drawn]);

  const open = useCallback((at: Pointer) => {
    setDrawn(true);
    setPointer(at);
  }, []);

  return { element, drawn, isOpen: pointer !== null, open, close };
}
