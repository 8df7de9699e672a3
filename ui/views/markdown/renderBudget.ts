import type { Nodes } from "mdast";

import { tableCells } from "./nestingLimit";

/**
 * What one answer may cost to draw before it is shown as plain text instead. The limits on
 * the source keep every known costly construct small; this is the net for what they miss, so
 * that one answer costs at most its own bubble and never the window. In the program's engine
 * an element of an answer costs about 70 µs to lay out (a million froze the window 70 s), so
 * the element budget is under a second; a long real answer draws a few thousand.
 */
export const RENDER_BUDGET = {
  /** Elements the answer's tree may draw, estimated from the parsed tree. */
  elements: 10_000,
  /** Time the parser may take within one draw; past it the answer is not parsed again. */
  parseMs: 1_000,
  /** Characters of an answer shown as plain text; about 0.15 s to lay out. */
  plainChars: 200_000,
} as const;

/**
 * About how many elements `node` draws: one for every node but plain text, and for a table
 * one per cell as drawn (rows times columns), the cells it leaves out included.
 */
export function drawnElements(node: Nodes): number {
  let count = 0;
  const pending: Nodes[] = [node];
  while (pending.length) {
    const current = pending.pop()!;
    if (current.type === "table") count += tableCells(current);
    else if (current.type !== "tableCell" && current.type !== "text")
      count += 1;
    if ("children" in current)
      for (const child of current.children) pending.push(child);
  }
  return count;
}
