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

/** Shows `all` as matches and `current` as the one stepped to; none when both are empty. */
export function paintHighlights(all: Range[], current: Range | undefined) {
  const registry = globalThis.CSS?.highlights;
  if (registry === undefined) return;
  // Added one by one: a spread of tens of thousands of ranges would overflow the stack.
  const matches = new Highlight();
  for (const range of all) matches.add(range);
  registry.set(FIND_HIGHLIGHTS.match, matches);
  const stepped = new Highlight();
  stepped.priority = 1; // drawn over the plain matches
  if (current) stepped.add(current);
  registry.set(FIND_HIGHLIGHTS.current, stepped);
}

/** Takes every highlight of a find away. */
export function clearHighlights() {
  const registry = globalThis.CSS?.highlights;
  registry?.delete(FIND_HIGHLIGHTS.match);
  registry?.delete(FIND_HIGHLIGHTS.current);
}
