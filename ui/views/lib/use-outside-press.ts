import type { RefObject } from "preact";
import { useLayoutEffect } from "preact/hooks";

/**
 * While `active`, calls `onOutside` for every mouse press (any button) whose target lies
 * outside `ref`'s element. The press is seen before any element handles it, so a right-click
 * elsewhere first closes, then opens the menu of its own target.
 *
 * The listener is installed in the commit that opens the element, not after the next paint:
 * a paint can come 200 ms later on a loaded machine, and a press before it would go unseen.
 */
export function useOutsidePress(
  ref: RefObject<Element>,
  active: boolean,
  onOutside: () => void,
): void {
  useLayoutEffect(() => {
    if (!active) return;
    const onPress = (event: MouseEvent) => {
      const element = ref.current;
      if (element && !element.contains(event.target as Node)) onOutside();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [active, onOutside, ref]);
}
