import type { Root } from "mdast";
import { Component, type ComponentChildren, type VNode } from "preact";
import { memo } from "preact/compat";
import { useMemo } from "preact/hooks";

import { BlockSplitter, type MarkdownBlock } from "./blockSplitter";
import { renderTree } from "./markdownPipeline";
import { limitNesting } from "./nestingLimit";
import { PlainAnswer } from "./PlainAnswer";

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

/** Settled blocks handed to the renderer as one unit: a streamed chunk then compares a few
 * groups instead of every block of a long answer. */
const GROUP_SIZE = 32;

/**
 * The answer's element tree, placed directly in the content box (no wrapper element). An
 * answer whose Markdown fails to draw, or would cost more than the budget, is shown as plain
 * text instead, so that one answer can never keep the window from drawing.
 */
export function MarkdownView({ content }: { content: string }) {
  return (
    <DrawFailureBoundary content={content}>
      <FormattedAnswer content={content} />
    </DrawFailureBoundary>
  );
}

function FormattedAnswer({ content }: { content: string }) {
  const splitter = useMemo(() => new BlockSplitter(), []);
  const text = limitNesting(content);
  const split = splitter.split(text);
  if (split.overBudget)
    return <PlainAnswer content={content} reason="tooLarge" />;
  if (split.crossReferences) {
    const whole = splitter.whole();
    if (whole.overBudget)
      return <PlainAnswer content={content} reason="tooLarge" />;
    return <WholeText tree={whole.tree} />;
  }
  const groups: VNode[] = [];
  for (let start = 0; start < split.blocks.length; start += GROUP_SIZE)
    groups.push(
      <BlockGroup
        key={start}
        blocks={split.blocks}
        start={start}
        end={Math.min(start + GROUP_SIZE, split.blocks.length)}
      />,
    );
  return <>{groups}</>;
}

interface BlockGroupProps {
  blocks: readonly MarkdownBlock[];
  start: number;
  end: number;
}

/** Blocks `start` to `end`; drawn again only when one of them is a new block. */
const BlockGroup = memo(
  ({ blocks, start, end }: BlockGroupProps) => {
    const children: Array<VNode | string> = [];
    for (let index = start; index < end; index++) {
      // The renderer puts a line feed between top-level elements; kept for an identical tree.
      if (index > 0) children.push("\n");
      children.push(<Block key={index} block={blocks[index]} />);
    }
    return <>{children}</>;
  },
  (previous, next) => {
    if (previous.start !== next.start || previous.end !== next.end)
      return false;
    for (let index = next.start; index < next.end; index++)
      if (previous.blocks[index] !== next.blocks[index]) return false;
    return true;
  },
);

/** One top-level block; drawn again only when its source changed. */
const Block = memo(
  ({ block }: { block: MarkdownBlock }) =>
    renderTree({ type: "root", children: [block.node] }),
  (previous, next) => previous.block.source === next.block.source,
);

/** A text whose references reach across blocks, parsed and drawn as one. */
const WholeText = memo(
  ({ tree }: { tree: Root }) => renderTree(tree),
  (previous, next) => previous.tree === next.tree,
);

interface BoundaryProps {
  content: string;
  children: ComponentChildren;
}

/** Shows the answer as plain text once drawing its Markdown has thrown. */
class DrawFailureBoundary extends Component<
  BoundaryProps,
  { failed: boolean }
> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error("Could not draw an answer's Markdown:", error);
  }

  render() {
    if (this.state.failed)
      return <PlainAnswer content={this.props.content} reason="failed" />;
    return this.props.children;
  }
}
