import type { RefObject } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

import { fadeIn, kMenuFadeMs } from "./fade-in";
import { focusFirstIn } from "./focusable";
import { useDismiss } from "./use-dismiss";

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

// Closed elements are parked off-screen, still laid out, so their size is known on opening,
// and hidden, which also takes them out of the Tab order and the accessibility tree.
const kParked = "-9999px";

/**
 * The state of a menu or panel that opens at the pointer: parked while closed, placed by
 * `place` and faded in when opened, closed at once as `useDismiss` tells.
 * Returns the element's ref, whether it has ever opened (until then it need not be drawn),
 * and the open and close functions; opened with `takeFocus` (from the keyboard), the element
 * takes the focus.
 */
export function useFloating(place: Placement) {
  const element = useRef<HTMLDivElement>(null);
  const [pointer, setPointer] = useState<Pointer | null>(null);
  const [drawn, setDrawn] = useState(false);
  const takesFocus = useRef(false);
  const close = useCallback(() => setPointer(null), []);
  useDismiss(element as RefObject<Element>, pointer !== null, close);

  useLayoutEffect(() => {
    const floating = element.current;
    if (!floating) return;
    if (!pointer) {
      for (const fade of floating.getAnimations()) fade.cancel();
      floating.style.left = kParked;
      floating.style.top = kParked;
      floating.style.opacity = "0";
      floating.style.visibility = "hidden";
      floating.inert = true;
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
    floating.style.visibility = "";
    floating.inert = false;
    fadeIn(floating, kMenuFadeMs);
    if (takesFocus.current) focusFirstIn(floating);
  }, [pointer, drawn]);

  const open = useCallback((at: Pointer, takeFocus = false) => {
    takesFocus.current = takeFocus;
    setDrawn(true);
    setPointer(at);
  }, []);

  return { element, drawn, isOpen: pointer !== null, open, close };
}
