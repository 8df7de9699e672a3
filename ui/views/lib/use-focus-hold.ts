import type { RefObject } from "preact";
import { useLayoutEffect } from "preact/hooks";

import { tabbableIn } from "./focusable";
import { dismissOpenFloating } from "./use-dismiss";

// Marks what stays in reach above every overlay (the title bar: the window stays movable).
const kAboveOverlays = "[data-above-overlays]";

/**
 * Makes everything inert but the elements of `keep` and their ancestors: out of reach of the
 * keyboard, the pointer and assistive technology. Menus and panels (`data-open`) are left to
 * park themselves. Returns the function that undoes it, touching only what it made inert.
 */
function inertAllBut(keep: readonly Element[]): () => void {
  const made: HTMLElement[] = [];
  const visit = (parent: Element) => {
    for (const child of parent.children) {
      if (!(child instanceof HTMLElement) || keep.includes(child)) continue;
      if (keep.some((kept) => child.contains(kept))) visit(child);
      else if (!child.inert && !child.hasAttribute("data-open")) {
        child.inert = true;
        made.push(child);
      }
    }
  };
  visit(document.body);
  return () => {
    for (const element of made) element.inert = false;
  };
}

/**
 * While `open`, the dialog `ref` holds the keyboard's focus, as its `aria-modal` promises: open
 * menus close, the rest of the window turns inert (but the title bar), the focus moves onto the
 * dialog, Tab and Shift+Tab go round inside it, and on closing the focus goes back to where it
 * was.
 */
export function useFocusHold(ref: RefObject<HTMLElement>, open: boolean) {
  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!open || !dialog) return;
    const before = document.activeElement;
    dismissOpenFloating();
    const restore = inertAllBut([
      dialog,
      ...document.querySelectorAll(kAboveOverlays),
    ]);
    dialog.focus({ preventScroll: true });

    // Focus moved by script shows its mark only when the element it came from showed one;
    // the dialog itself never does, so the mark is asked for where the engine knows how.
    const focusByKey = (element: HTMLElement) =>
      element.focus({ focusVisible: true } as FocusOptions);
    const onKey = (event: KeyboardEvent) => {
      // WebKitGTK names Shift+Tab's key (ISO_Left_Tab) "Unidentified"; its code is Tab.
      const tab = event.key === "Tab" || event.code === "Tab";
      if (!tab || event.altKey || event.ctrlKey) return;
      const stops = tabbableIn(dialog);
      const at = document.activeElement;
      const [first, last] = [stops[0], stops.at(-1)];
      if (!first || !last) return event.preventDefault();
      // From the dialog itself, Tab goes on to its first control by itself.
      if (at === dialog && !event.shiftKey) return;
      const inside = at instanceof Node && dialog.contains(at);
      if (event.shiftKey && (!inside || at === dialog || at === first)) {
        event.preventDefault();
        focusByKey(last);
      } else if (!event.shiftKey && (!inside || at === last)) {
        event.preventDefault();
        focusByKey(first);
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      restore();
      if (before instanceof HTMLElement && before.isConnected) {
        before.focus({ preventScroll: true });
      }
    };
  }, [open, ref]);
}
