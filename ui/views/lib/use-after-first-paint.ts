import { useEffect, useState } from "preact/hooks";

/** How long to wait for a frame that does not come: a window not shown yet draws none. */
const NO_FRAME_FALLBACK_MS = 100;

/**
 * False for the first draw, true once the window has had a frame to paint what that draw
 * made. What is drawn behind it then can no longer keep the window itself from showing.
 */
export function useAfterFirstPaint(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    let settled = false;
    let afterFrame: ReturnType<typeof setTimeout> | undefined;
    const show = () => {
      if (settled) return;
      settled = true;
      setPainted(true);
    };
    // A frame's callbacks run before it paints; a task queued from one runs after.
    const frame = requestAnimationFrame(() => (afterFrame = setTimeout(show)));
    const fallback = setTimeout(show, NO_FRAME_FALLBACK_MS);
    return () => {
      settled = true;
      cancelAnimationFrame(frame);
      clearTimeout(afterFrame);
      clearTimeout(fallback);
    };
  }, []);
  return painted;
}
