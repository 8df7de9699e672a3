import type { RefObject } from "preact";
import { useEffect } from "preact/hooks";

/**
 * While `active`, calls `onOutside` for every mouse press (any button) whose target lies
 * outside `ref`'s element. The press is seen before any element handles it, so a right-click
 * elsewhere first closes, then opens the menu of its own target.
 */
export function useOutsidePress(
  ref: RefObject<Element>,
  active: boolean,
  onOutside: () => void,
): void {
  useEffect(() => {
    if (!active) return;
    const onPress = (event: MouseEvent) => {
      const element = ref.current;
      if (element && !element.contains(event.target as Node)) onOutside();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [active, onOutside, ref]);
}
