/** The easing curve of every fade: (0.4, 0, 0.2, 1). */
export const kStandardEasing = "cubic-bezier(0.4, 0, 0.2, 1)";

/** How long menus and panels take to appear, and tooltips. */
export const kMenuFadeMs = 300;
export const kTooltipFadeMs = 150;

/**
 * Fades `element` in from transparent. An animation rather than a transition, so that an
 * element drawn for the first time fades as well; hiding is left to the caller and is instant.
 */
export function fadeIn(element: Element, durationMs: number): void {
  element.animate([{ opacity: 0 }, { opacity: 1 }], {
    duration: durationMs,
    easing: kStandardEasing,
  });
}
