// The count of answer chunks a subject has drawn, painted as the colour of a tiny square in a
// fixed place, so that the screen watcher can tell which chunk a frame on the screen shows.
// Set in the same task as the drawing it counts, it reaches the screen in the same frame.

/** Where the square sits in the window, in CSS pixels (inside the window's rounded corner). */
const PLACE = { left: 16, top: 8, size: 8 } as const;

/** The square's id, by which the bench finds where it is on the screen. */
export const MARKER_ID = "bench-marker";

/**
 * Four bits per channel in the high half, the low half 8 as a margin. The count has ten bits;
 * red's high nibble holds its top two and a check (the count modulo 3, plus 1), so that
 * another colour under the watcher's eye (a grey, a window button) rarely reads as a count.
 */
function colourOf(count: number): string {
  const channel = (bits: number) => ((bits & 15) << 4) | 8;
  const red = ((count % 3) + 1) * 4 + ((count >> 8) & 3);
  return `rgb(${channel(red)}, ${channel(count >> 4)}, ${channel(count)})`;
}

/** Adds the square (showing 0) and returns what paints a new count. */
export function createMarker(): (count: number) => void {
  const square = document.createElement("div");
  const { left, top, size } = PLACE;
  square.id = MARKER_ID;
  square.style.cssText = `position:fixed;left:${left}px;top:${top}px;width:${size}px;height:${size}px;z-index:2147483647;pointer-events:none;background:${colourOf(0)}`;
  document.body.append(square);
  let shown = 0;
  return (count) => {
    if (count === shown) return;
    shown = count;
    square.style.background = colourOf(count);
  };
}
