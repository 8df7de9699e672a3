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

const dialogOpen = () => document.querySelector('[aria-modal="true"]') !== null;

/**
 * The message list's keys, anywhere in the window. Ctrl+F and Ctrl+. are taken before the
 * focused element sees them, so that the composer and the web view's own bindings (an emoji
 * chooser on Ctrl+. in editable text) do not act on them too. Escape is taken last, so that an
 * open menu closes first and alone. Nothing is taken while a dialog is open.
 */
export function useListKeys(keys: ListKeys) {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || dialogOpen()) return;
      const { onFind, onStop } = latest.current;
      if (ctrlWith(event, "f", "KeyF")) {
        event.preventDefault();
        onFind();
      } else if (ctrlWith(event, ".", "Period")) {
        event.preventDefault();
        onStop();
      }
    };
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (event.isComposing || dialogOpen()) return;
      const { onCloseFind } = latest.current;
      const inFind =
        event.target instanceof Element && event.target.closest("[data-find]");
      if (onCloseFind !== undefined && !inFind) onCloseFind();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keydown", onEscape);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keydown", onEscape);
    };
  }, []);
}
