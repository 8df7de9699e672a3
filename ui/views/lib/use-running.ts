import { useEffect, useReducer } from "preact/hooks";

import { isRunning, onRunningChange } from "../../core/running-sends";

/** Whether the answer created at `created` is still streaming; redraws when that changes.
 * Only entries that may stream (`watch`) listen, so a long list adds no listeners. */
export function useRunning(created: number, watch: boolean): boolean {
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  useEffect(
    () => (watch ? onRunningChange(() => redraw(undefined)) : undefined),
    [watch],
  );
  return watch && isRunning(created);
}
