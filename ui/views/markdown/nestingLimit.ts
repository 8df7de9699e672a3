import type { Nodes, Root, RootContent, Table } from "mdast";

/**
 * Limits on nesting, the one kind of input on which the parser and the element builders are
 * not linear. Measured (Node under load, so slow in absolute terms): 2,000 nested block quotes
 * (`>>>>…`) take seconds to parse and 10,000 minutes, since every line walks all open
 * containers; 1,000 nested emphasis openers (`*a *a … a* a*`) take 4 s, 1,000 nested
 * images (`![![…`) 12 s and even 3,000 lone `]` or escapes 0.4 s, growing with the square of
 * the count, since each closer searches back over all openers; and the recursive steps after parsing overflow the stack at a few
 * thousand levels of any kind. Tables are the one construct whose drawing is not linear in
 * its source: a row gets as many cells as the header has columns, however few it writes. No
 * answer a person reads comes near these limits.
 */
export const NESTING_LIMITS = {
  /** Block quote and list markers that open containers at the start of one line. */
  containersPerLine: 32,
  /** Emphasis marks, brackets and backslashes in one run of lines between blank lines. */
  inlineMarksPerParagraph: 512,
  /** Depth of the parsed tree of one top-level block. */
  treeDepth: 128,
  /** Cells of one table, rows times columns; a long answer's widest tables hold a few hundred. */
  tableCells: 4_096,
} as const;

const LINE = /[^\n]*\n?/g;
/** A thematic break made of spaced markers (`* * *`) is a rule, never nested lists. */
const THEMATIC_BREAK = /^ {0,3}([-*_])[ \t]*(?:\1[ \t]*){2,}\r?\n?$/;
/**
 * One container marker, after any indentation: `>` or a bullet or ordered list marker. Inside
 * a list item a marker indented four or more still opens a container (the item's content
 * starts that far in), so the indentation cannot tell a code line from a nested list here.
 */
const CONTAINER_MARKER =
  /^[ \t]*(?:>|[-+*](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$))[ \t]?/;

/** Applies both limits on the source, before anything is parsed. */
export function limitNesting(text: string): string {
  return capInlineMarks(capContainerDepth(text));
}

/**
 * Escapes the container markers of a line past the limit, so the parser reads them as text.
 * The rule looks at one line at a time, so it gives the same result whether a text arrives
 * whole or in pieces. (A code line starting with that many markers would show the backslash;
 * an accepted cost.)
 */
function capContainerDepth(text: string): string {
  if (!mayNestDeeply(text)) return text;
  return text.replace(LINE, capLine);
}

/** Cheap pre-check: a line needs at least as many marker characters as the limit. */
function mayNestDeeply(text: string): boolean {
  let markers = 0;
  for (let index = 0; index < text.length; index++) {
    const code = text.charCodeAt(index);
    if (code === 0x0a) markers = 0;
    else if (
      code === 0x3e ||
      code === 0x2d ||
      code === 0x2b ||
      code === 0x2a ||
      code === 0x2e ||
      code === 0x29
    ) {
      if (++markers > NESTING_LIMITS.containersPerLine) return true;
    }
  }
  return false;
}

function capLine(line: string): string {
  if (THEMATIC_BREAK.test(line)) return line;
  let offset = 0;
  for (let depth = 0; depth < NESTING_LIMITS.containersPerLine; depth++) {
    const marker = CONTAINER_MARKER.exec(line.slice(offset));
    if (!marker) return line;
    offset += marker[0].length;
  }
  const rest = line.slice(offset);
  const indent = rest.length - rest.trimStart().length;
  if (!CONTAINER_MARKER.test(rest)) return line;
  return line.slice(0, offset + indent) + "\\" + rest.slice(indent);
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
/** Characters that open or close inline constructs; the costly ones when they pile up. */
const INLINE_MARK = /[*_~[\]\\]/g;
const BACKTICK_RUN = /`+/g;
const TABLE_ROW = /^\s*\|/;
/** A pipe that is not escaped: where one cell of a row ends and the next begins. */
const CELL_EDGE = /(?<!\\)\|/;
const BLANK = /^[ \t\r]*$/;

/**
 * A run of lines between blank lines holding more inline marks than the limit is shown as a
 * code block: plain text, parsed in linear time. (Escaping the marks would not help: a long
 * line of escapes or of lone brackets is as slow to parse.) Lines inside code fences (opened
 * and closed as the parser does, by marker and length) are not counted. Table cells are
 * weighed apart: each is parsed on its own, so a long table of ordinary cells costs little,
 * but one cell can hold as many nested marks as a paragraph. Since the cost grows with the
 * square of the marks parsed together, a run whose cells' squared counts add up to more than
 * the limit's square costs more than the costliest paragraph allowed, and is shown as a code
 * block too.
 */
function capInlineMarks(text: string): string {
  if (countMatches(text, INLINE_MARK) <= NESTING_LIMITS.inlineMarksPerParagraph)
    return text;
  const lines = text.split("\n");
  const output: string[] = [];
  let fence: string | null = null;
  const limit = NESTING_LIMITS.inlineMarksPerParagraph;
  let run: string[] = [];
  let marks = 0;
  let tableCellsCost = 0;
  const flush = () => {
    if (marks > limit || tableCellsCost > limit * limit)
      output.push(...asCodeBlock(run));
    else output.push(...run);
    run = [];
    marks = 0;
    tableCellsCost = 0;
  };
  for (const line of lines) {
    const marker = FENCE.exec(line)?.[1];
    if (fence !== null) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length)
        fence = null;
      output.push(line);
    } else if (marker) {
      flush();
      fence = marker;
      output.push(line);
    } else if (BLANK.test(line)) {
      flush();
      output.push(line);
    } else {
      if (TABLE_ROW.test(line)) tableCellsCost += cellsCost(line);
      else marks += countMatches(line, INLINE_MARK);
      run.push(line);
    }
  }
  flush();
  return output.join("\n");
}

/** The sum over a table row's cells of the square of each cell's inline marks. */
function cellsCost(row: string): number {
  let cost = 0;
  for (const cell of row.split(CELL_EDGE)) {
    const marks = countMatches(cell, INLINE_MARK);
    cost += marks * marks;
  }
  return cost;
}

function asCodeBlock(lines: string[]): string[] {
  const longest = Math.max(
    2,
    ...lines.map((line) => longestMatch(line, BACKTICK_RUN)),
  );
  const fence = "`".repeat(longest + 1);
  return [fence, ...lines, fence];
}

function countMatches(text: string, pattern: RegExp): number {
  let count = 0;
  pattern.lastIndex = 0;
  while (pattern.exec(text)) count++;
  return count;
}

function longestMatch(text: string, pattern: RegExp): number {
  let longest = 0;
  pattern.lastIndex = 0;
  for (let match; (match = pattern.exec(text));)
    longest = Math.max(longest, match[0].length);
  return longest;
}

/**
 * Replaces each top-level block whose tree nests deeper than the limit, or that holds a table
 * of more cells than the limit, by a code block holding its source as plain text (its lines
 * kept, as the inline limit shows a run of lines): the recursive steps after parsing then stay
 * within the stack, and a table, whose every row gets as many cells as its header has
 * columns, cannot turn a few kilobytes into a million elements.
 */
export function flattenOverLimits(root: Root, text: string): Root {
  if (!root.children.some(isOverLimits)) return root;
  return {
    ...root,
    children: root.children.map((node) =>
      isOverLimits(node) ? asText(node, text) : node,
    ),
  };
}

function asText(node: RootContent, text: string): RootContent {
  const source = text.slice(
    node.position!.start.offset!,
    node.position!.end.offset!,
  );
  return { type: "code", value: source, position: node.position };
}

function isOverLimits(node: RootContent): boolean {
  const pending: Array<[Nodes, number]> = [[node, 1]];
  while (pending.length) {
    const [current, depth] = pending.pop()!;
    if (depth > NESTING_LIMITS.treeDepth) return true;
    if (
      current.type === "table" &&
      tableCells(current) > NESTING_LIMITS.tableCells
    )
      return true;
    if ("children" in current)
      for (const child of current.children) pending.push([child, depth + 1]);
  }
  return false;
}

/** The cells a table is drawn with: every row as wide as the header's columns. */
export function tableCells(table: Table): number {
  const columns =
    table.align?.length ??
    Math.max(0, ...table.children.map((row) => row.children.length));
  return table.children.length * columns;
}
