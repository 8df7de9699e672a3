/** How far a menu or panel keeps from the window's right edge when it would run past it. */
export const kEdgeMargin = 16;

/**
 * The left edge of a menu of `width` opened at pointer `x`: at the pointer, or pulled back so
 * that it ends `kEdgeMargin` short of the window's right edge.
 */
export function menuLeft(
  x: number,
  width: number,
  windowWidth: number,
): number {
  const overflow = x + width + kEdgeMargin - windowWidth;
  return overflow > 0 ? x - overflow : x;
}

/**
 * The horizontal offset of a list of `listWidth` hung from a wrapper whose right edge is at
 * `wrapperRight`: none, or as much to the left as keeps the list inside the window.
 */
export function listOffset(
  wrapperRight: number,
  listWidth: number,
  windowWidth: number,
): number {
  const right = wrapperRight + listWidth;
  return right > windowWidth ? windowWidth - right : 0;
}
