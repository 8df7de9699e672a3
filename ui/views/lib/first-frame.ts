import { kFirstDrawn } from "./use-drawn-range";

/**
 * Characters the first-drawn entries may hold and still be drawn with the window's first
 * frame. Ordinary answers are a few thousand characters and draw in tens of milliseconds;
 * at this size even an answer made of nothing but list items stays under a second.
 */
export const FIRST_FRAME_CHARS = 32_000;

/**
 * Whether the entries drawn first may come with the window's first frame, which then shows the
 * end of the conversation at once. Larger ones are drawn a frame after the window, so that
 * however costly a stored answer is to draw, the window itself shows and answers.
 */
export function fitsFirstFrame(
  entries: readonly { content: string }[],
): boolean {
  let chars = 0;
  for (const entry of entries.slice(-kFirstDrawn))
    chars += entry.content.length;
  return chars <= FIRST_FRAME_CHARS;
}
