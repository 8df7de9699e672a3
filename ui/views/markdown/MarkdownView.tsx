import type { VNode } from "preact";
import { memo } from "preact/compat";
import { useMemo } from "preact/hooks";

import { BlockSplitter, type MarkdownBlock } from "./blockSplitter";
import { parseMarkdown, renderTree } from "./markdownPipeline";
import { flattenTooDeep, limitNesting } from "./nestingLimit";

/*
 * Performance notes. Measured in Node (warm): parsing and rendering the whole answer costs
 * about 190 ms at 20,000 characters, so a stream that renders everything again at every
 * chunk stalls; parsing alone is more than half of that. Kept: the text is cut into its
 * top-level blocks at the parser's own boundaries (BlockSplitter); blocks that can no longer
 * change are parsed once, and each block is a memoised element keyed by its source, so a chunk
 * parses and renders only the unsettled tail (usually the last block). The tail's parse is also
 * the tail's render input (no second parse). bench/markdown, Chromium, 20,000 characters in
 * 1,000 chunks, render + layout, two runs on a shared machine under a load of about 14: median
 * 4.3 and 9.1 ms per chunk (2.9 and 15.9 ms over the last 100 chunks) against 64 and 77 ms
 * (178 and 97 ms) for the whole text; worst chunks 73 to 283 ms against 1,058 to 1,253 ms,
 * spikes that follow the machine's load. Between 6 and 60
 * times faster. Rejected: cutting the text with regular expressions (they misread fences,
 * lists and tables); re-parsing a window of the last N characters (a fence or list opened
 * before the window changes everything after it). A text holding link reference definitions
 * or footnotes is rendered whole, since those reach across blocks; answers rarely hold them.
 */

/** The answer's element tree, placed directly in the content box (no wrapper element). */
export function MarkdownView({ content }: { content: string }) {
  const splitter = useMemo(() => new BlockSplitter(), []);
  const text = limitNesting(content);
  const split = splitter.split(text);
  if (split.crossReferences) return <WholeText text={text} />;
  const children: Array<VNode | string> = [];
  split.blocks.forEach((block, index) => {
    // The renderer puts a line feed between top-level elements; kept for an identical tree.
    if (index > 0) children.push("\n");
    children.push(<Block key={index} block={block} />);
  });
  return <>{children}</>;
}

/** One top-level block; drawn again only when its source changed. */
const Block = memo(
  ({ block }: { block: MarkdownBlock }) =>
    renderTree({ type: "root", children: [block.node] }),
  (previous, next) => previous.block.source === next.block.source,
);

/** A text whose references reach across blocks, parsed and drawn as one. */
const WholeText = memo(
  ({ text }: { text: string }) =>
    renderTree(flattenTooDeep(parseMarkdown(text), text)),
  (previous, next) => previous.text === next.text,
);
