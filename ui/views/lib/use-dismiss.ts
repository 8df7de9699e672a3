import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

// The dismiss functions of every open menu and panel, so that what covers them all (the
// settings dialog) can close them first.
const openOnes = new Set<() => void>();

/** Closes every open menu and panel at once. */
export function dismissOpenFloating(): void {
  for (const dismiss of [...openOnes]) dismiss();
}

/**
 * While `active`, calls `onDismiss` when the user turns away from an open menu or panel, as
 * desktop menus close:
 * - a mouse press (any button) whose target lies outside `ref`'s element. The press is seen
 *   before any element handles it, so a right-click elsewhere first closes, then opens the
 *   menu of its own target;
 * - Escape, wherever the focus is. It is taken before the focused element sees it and goes no
 *   further, so the find field or the dialog underneath stays open;
 * - the window losing the focus (a click outside the window, another window raised);
 * - the keyboard's focus moving from inside the element to something outside it.
 * When it closes with the focus inside, the focus goes back to where it was on opening.
 *
 * The listeners are installed in the commit that opens the element, not after the next paint:
 * a paint can come 200 ms later on a loaded machine, and a press before it would go unseen.
 */
export function useDismiss(
  ref: RefObject<Element>,
  active: boolean,
  onDismiss: () => void,
): void {
  const latest = useRef(onDismiss);
  latest.current = onDismiss;

  useLayoutEffect(() => {
    if (!active) return;
    const opener = document.activeElement;
    const dismiss = () => latest.current();
    const onPress = (event: MouseEvent) => {
      const element = ref.current;
      if (element && !element.contains(event.target as Node)) dismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing) return;
      event.preventDefault();
      event.stopPropagation();
      dismiss();
    };
    const onWindowBlur = (event: FocusEvent) => {
      if (event.target === window) dismiss();
    };
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget;
      if (next instanceof Node && !ref.current?.contains(next)) dismiss();
    };
    const element = ref.current;
    openOnes.add(dismiss);
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", onWindowBlur);
    element?.addEventListener("focusout", onFocusOut as EventListener);
    return () => {
      openOnes.delete(dismiss);
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", onWindowBlur);
      element?.removeEventListener("focusout", onFocusOut as EventListener);
      // A parked element keeps no focus: without this it would fall to the document's body.
      if (
        element?.contains(document.activeElement) &&
        opener instanceof HTMLElement &&
        opener.isConnected
      ) {
        opener.focus({ preventScroll: true });
      }
    };
  }, [active, ref]);
}
