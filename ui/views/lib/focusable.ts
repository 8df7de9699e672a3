// What the Tab key can reach inside an element, in the document's order.
const kTabbable = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

/** The elements inside `container` that Tab stops at: enabled, drawn and not inert. */
export function tabbableIn(container: Element): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(kTabbable)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      element.closest("[inert]") === null &&
      element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== "hidden",
  );
}

/** Focuses the first Tab stop inside `container` that matches `preferred`, else its first. */
export function focusFirstIn(container: Element, preferred?: string): void {
  const stops = tabbableIn(container);
  const chosen =
    (preferred && stops.find((element) => element.matches(preferred))) ||
    stops[0];
  chosen?.focus({ preventScroll: true });
}
