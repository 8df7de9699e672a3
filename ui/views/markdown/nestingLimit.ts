import type { Nodes, Root, RootContent } from "mdast";

/**
 * Limits on nesting, the one kind of input on which the parser and the element builders are
 * not linear. Measured (Node, warm): 2,000 nested block quotes (`>>>>…`) take seconds to parse
 * and 10,000 take minutes, since every line walks all open containers; the recursive steps
 * after parsing overflow the stack at a few thousand levels of any kind (block quotes, list
 * items, emphasis). No answer a person reads nests anywhere near these limits.
 */
export const NESTING_LIMITS = {
  /** Block quote and list markers that open containers at the start of one line. */
  containersPerLine: 32,
  /** Depth of the parsed tree of one top-level block. */
  treeDepth: 128,
} as const;

const LINE = /[^\n]*\n?/g;
/** A thematic break made of spaced markers (`* * *`) is a rule, never nested lists. */
const THEMATIC_BREAK = /^ {0,3}([-*_])[ \t]*(?:\1[ \t]*){2,}\r?\n?$/;
/** One container marker, after up to three spaces: `>` or a bullet or ordered list marker. */
const CONTAINER_MARKER =
  /^ {0,3}(?:>|[-+*](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$))[ \t]?/;

/**
 * Escapes the container markers of a line past the limit, so the parser reads them as text.
 * The rule looks at one line at a time, so it gives the same result whether a text arrives
 * whole or in pieces. (A code line starting with that many markers would show the backslash;
 * an accepted cost.)
 */
export function capContainerDepth(text: string): string {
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

/**
 * Replaces each top-level block whose tree nests deeper than the limit by a paragraph holding
 * its source as plain text, so that the recursive steps after parsing stay within the stack.
 */
export function flattenTooDeep(root: Root, text: string): Root {
  if (!root.children.some(isTooDeep)) return root;
  return {
    ...root,
    children: root.children.map((node) =>
      isTooDeep(node) ? asText(node, text) : node,
    ),
  };
}

function asText(node: RootContent, text: string): RootContent {
  const source = text.slice(
    node.position!.start.offset!,
    node.position!.end.offset!,
  );
  return {
    type: "paragraph",
    children: [{ type: "text", value: source }],
    position: node.position,
  };
}

function isTooDeep(node: RootContent): boolean {
  const pending: Array<[Nodes, number]> = [[node, 1]];
  while (pending.length) {
    const [current, depth] = pending.pop()!;
    if (depth > NESTING_LIMITS.treeDepth) return true;
    if ("children" in current)
      for (const child of current.children) pending.push([child, depth + 1]);
  }
  return false;
}
