import { useEffect, useRef } from "preact/hooks";

interface ListKeys {
  /** Ctrl+F. */
  onFind: () => void;
  /** Ctrl+. */
  onStop: () => void;
  /** Escape outside the find field, while find is open. */
  onCloseFind: (() => void) | undefined;
}

/** Whether `event` is Ctrl with `key` (by its text, or by its place on the keyboard for
 * layouts whose key there types another letter), without other modifiers. */
function ctrlWith(event: KeyboardEvent, key: string, code: string): boolean {
  return (
    event.ctrlKey &&
    !event.altKey &&
    !event.metaKey &&
    !event.shiftKey &&
    (event.key.toLowerCase() === key || event.code === code)
  );
}

/**
 * The message list's keys, anywhere in the window. Taken before the focused element sees them,
 * so that the composer and the web view's own bindings (an emoji chooser on Ctrl+. in editable
 * text) do not act on them too. Nothing is taken while a dialog is open.
 */
export function useListKeys(keys: ListKeys) {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing) return;
      if (document.querySelector('[aria-modal="true"]') !== null) return;
      const { onFind, onStop, onCloseFind } = latest.current;
      if (ctrlWith(event, "f", "KeyF")) {
        event.preventDefault();
        onFind();
      } else if (ctrlWith(event, ".", "Period")) {
        event.preventDefault();
        onStop();
      } else if (
        event.key === "Escape" &&
        onCloseFind !== undefined &&
        !(
          event.target instanceof Element && event.target.closest("[data-find]")
        )
      ) {
        onCloseFind();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
