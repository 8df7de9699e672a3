// The matches of a find inside one drawn entry, as DOM ranges for the highlight registry: the
// entry's element tree (its parsed Markdown among it) stays exactly as it was drawn.

/** The names of the two highlights in the style sheet. */
export const FIND_HIGHLIGHTS = {
  match: "find-match",
  current: "find-current",
} as const;

/**
 * The ranges of `pattern`'s matches in the text drawn inside `root`, in document order. The
 * text nodes are read as one text, so a match may run across inline elements (a word in
 * bold within a sentence).
 */
export function matchRanges(root: Node, pattern: RegExp): Range[] {
  const nodes: Text[] = [];
  const starts: number[] = [];
  let text = "";
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const data = (node as Text).data;
    if (data.length === 0) continue;
    nodes.push(node as Text);
    starts.push(text.length);
    text += data;
  }

  const ranges: Range[] = [];
  // Matches come in order, so the node holding each boundary is found by moving forward.
  let node = 0;
  pattern.lastIndex = 0;
  for (let found = pattern.exec(text); found; found = pattern.exec(text)) {
    const start = found.index;
    const end = start + found[0].length;
    while (starts[node]! + nodes[node]!.length <= start) node += 1;
    const range = document.createRange();
    range.setStart(nodes[node]!, start - starts[node]!);
    let last = node;
    while (starts[last]! + nodes[last]!.length < end) last += 1;
    range.setEnd(nodes[last]!, end - starts[last]!);
    ranges.push(range);
  }
  return ranges;
}

// The two highlights live for the whole run and are emptied and filled again, never replaced:
// WebKitGTK 2.50 repaints the ranges a highlight loses only when it is changed in place, so a
// replaced highlight left its old matches painted until something else repainted them.
let painted: { matches: Highlight; current: Highlight } | undefined;

function highlights() {
  const registry = globalThis.CSS?.highlights;
  if (registry === undefined) return undefined;
  if (painted === undefined) {
    painted = { matches: new Highlight(), current: new Highlight() };
    painted.current.priority = 1; // drawn over the plain matches
  }
  registry.set(FIND_HIGHLIGHTS.match, painted.matches);
  registry.set(FIND_HIGHLIGHTS.current, painted.current);
  return painted;
}

/** Shows `all` as matches and `current` as the one stepped to. */
export function paintHighlights(all: Range[], current: Range | undefined) {
  const shown = highlights();
  if (shown === undefined) return;
  shown.matches.clear();
  // Added one by one: a spread of tens of thousands of ranges would overflow the stack.
  for (const range of all) shown.matches.add(range);
  shown.current.clear();
  if (current) shown.current.add(current);
}

/** Takes every highlight of a find away. */
export function clearHighlights() {
  painted?.matches.clear();
  painted?.current.clear();
}
