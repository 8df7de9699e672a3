import type { Nodes, Root, RootContent } from "mdast";

import { parseMarkdown } from "./markdownPipeline";
import { flattenOverLimits } from "./nestingLimit";
import { drawnElements, RENDER_BUDGET } from "./renderBudget";

/** One top-level block of an answer: its source lines and its parsed tree. */
export interface MarkdownBlock {
  /** From the start of the block's first line to its end: equal sources give equal trees. */
  readonly source: string;
  readonly node: RootContent;
  /** About how many elements the block draws. */
  readonly elements: number;
}

/** The answer cut into its top-level blocks. */
export interface BlockSplit {
  readonly blocks: readonly MarkdownBlock[];
  /**
   * Whether the text holds a link reference definition or a footnote definition: these reach
   * across blocks (and footnotes add a section at the end), so such a text is rendered whole.
   */
  readonly crossReferences: boolean;
  /** About how many elements the blocks draw together. */
  readonly elements: number;
  /**
   * Whether parsing took longer than the budget or the blocks would draw more elements than
   * it allows: the blocks are then incomplete, and the text is not parsed again while it only
   * grows.
   */
  readonly overBudget: boolean;
}

/** The whole text parsed at once, for a text whose references reach across blocks. */
export interface WholeParse {
  readonly tree: Root;
  readonly overBudget: boolean;
}

/** What the splitter's parsing may take and draw, and the clock it is measured on. */
export interface ParseBudget {
  readonly parseMs: number;
  readonly elements: number;
  readonly now: () => number;
}

const DEFAULT_BUDGET: ParseBudget = {
  parseMs: RENDER_BUDGET.parseMs,
  elements: RENDER_BUDGET.elements,
  now: () => performance.now(),
};

const OVER_BUDGET: BlockSplit = {
  blocks: [],
  crossReferences: false,
  elements: 0,
  overBudget: true,
};

/** Characters parsed at once when a long text arrives in one piece (a stored answer). */
const CATCH_UP_WINDOW = 16_384;
/**
 * The longest unsettled part parsed at once. The parser's time and memory grow with what it
 * reads in one go, and the clock is read only between parses: a 5 MB paragraph parsed whole
 * held the program's engine for minutes and took gigabytes. A real answer's longest block is
 * a few thousand characters. Lists are the slowest to parse: 64 KB of items took about a
 * second in Node on a loaded machine.
 */
const LONGEST_PARSE = 4 * CATCH_UP_WINDOW;

const EMPTY_ROOT: Root = { type: "root", children: [] };
const BLANK_LINE = /^[ \t\r]*$/;
const INDENT_ONLY = /^[ \t]*$/;
const DEFINITION_TYPES: ReadonlySet<string> = new Set([
  "definition",
  "footnoteDefinition",
]);

/**
 * Cuts a growing text into its top-level blocks, parsing again only the blocks that may still
 * change. A block is settled once a later block starts on a complete line that follows a
 * blank line: whether that line continues any open block is then decided by the line itself,
 * so no further text can change what came before it. Settled blocks are never parsed again.
 */
export class BlockSplitter {
  private readonly budget: ParseBudget;
  private text = "";
  private settled: MarkdownBlock[] = [];
  private settledElements = 0;
  private settledDefinitions = false;
  /** Offset in `text` where the unsettled part begins (always the start of a line). */
  private tailStart = 0;
  /** Set once a draw passed the budget; cleared when the text is replaced. */
  private overBudget = false;
  private last: BlockSplit = {
    blocks: [],
    crossReferences: false,
    elements: 0,
    overBudget: false,
  };
  private lastWhole: { text: string; parse: WholeParse } | null = null;

  constructor(budget: ParseBudget = DEFAULT_BUDGET) {
    this.budget = budget;
  }

  /** Returns the blocks of `text`; cheap when `text` extends the previous text. */
  split(text: string): BlockSplit {
    if (text === this.text) return this.last;
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    if (this.overBudget) return (this.last = OVER_BUDGET);
    const deadline = this.budget.now() + this.budget.parseMs;
    if (!this.catchUp(deadline)) return this.giveUp();
    const tail = this.settle(text.slice(this.tailStart));
    const elements = tail.reduce(
      (sum, block) => sum + block.elements,
      this.settledElements,
    );
    if (this.budget.now() > deadline || elements > this.budget.elements)
      return this.giveUp();
    this.last = {
      blocks: tail.length ? [...this.settled, ...tail] : this.settled.slice(),
      crossReferences:
        this.settledDefinitions ||
        tail.some((block) => holdsDefinition(block.node)),
      elements,
      overBudget: false,
    };
    return this.last;
  }

  /**
   * Parses the last text given to `split` whole, within the same budget: for a text whose
   * references reach across blocks.
   */
  whole(): WholeParse {
    const text = this.text;
    if (this.lastWhole?.text === text) return this.lastWhole.parse;
    let parse: WholeParse = { tree: EMPTY_ROOT, overBudget: true };
    if (!this.overBudget) {
      const deadline = this.budget.now() + this.budget.parseMs;
      const tree = flattenOverLimits(parseMarkdown(text), text);
      this.overBudget =
        this.budget.now() > deadline ||
        drawnElements(tree) > this.budget.elements;
      parse = this.overBudget ? parse : { tree, overBudget: false };
    }
    this.lastWhole = { text, parse };
    return parse;
  }

  private reset(): void {
    this.settled = [];
    this.settledElements = 0;
    this.settledDefinitions = false;
    this.tailStart = 0;
    this.overBudget = false;
    this.lastWhole = null;
  }

  /** Drops what was parsed, which the answer will not draw, and parses no more of it. */
  private giveUp(): BlockSplit {
    const text = this.text;
    this.reset();
    this.text = text;
    this.overBudget = true;
    return (this.last = OVER_BUDGET);
  }

  /**
   * A long text that arrives whole is read in windows ending at line ends, as if it had been
   * streamed, so one parse never covers more than a window plus one unfinished block. Returns
   * false when the budget ran out first (the clock and the elements are read between windows),
   * or when what is left unsettled is longer than one parse may be.
   */
  private catchUp(deadline: number): boolean {
    let window = CATCH_UP_WINDOW;
    while (this.text.length - this.tailStart > window) {
      if (
        window > LONGEST_PARSE ||
        this.budget.now() > deadline ||
        this.settledElements > this.budget.elements
      )
        return false;
      const end = this.text.lastIndexOf("\n", this.tailStart + window) + 1;
      const before = this.tailStart;
      if (end > before) this.settle(this.text.slice(before, end));
      // A block longer than the window: look further ahead before parsing again.
      if (this.tailStart === before) window *= 2;
    }
    return this.text.length - this.tailStart <= LONGEST_PARSE;
  }

  /** Parses `tail`, moves the blocks that can no longer change to the settled list, and returns the rest. */
  private settle(tail: string): MarkdownBlock[] {
    const blocks = flattenOverLimits(parseMarkdown(tail), tail).children.map(
      (node) => toBlock(tail, node),
    );
    const cut = lastSettlingCut(tail, blocks);
    if (cut === 0) return blocks;
    const settledNow = blocks.slice(0, cut.index);
    for (const block of settledNow) {
      this.settled.push(block);
      this.settledElements += block.elements;
    }
    this.settledDefinitions ||= settledNow.some((block) =>
      holdsDefinition(block.node),
    );
    this.tailStart += cut.lineStart;
    return blocks.slice(cut.index);
  }
}

function toBlock(text: string, node: RootContent): MarkdownBlock {
  const start = lineStartOf(text, node.position!.start.offset!);
  return {
    source: text.slice(start, node.position!.end.offset!),
    node,
    elements: drawnElements(node),
  };
}

/**
 * The last block boundary where everything before may be settled: the block starts a line
 * that is complete, only indentation precedes it on that line, and the line before is blank.
 */
function lastSettlingCut(
  text: string,
  blocks: readonly MarkdownBlock[],
): { index: number; lineStart: number } | 0 {
  for (let index = blocks.length - 1; index > 0; index--) {
    const start = blocks[index].node.position!.start.offset!;
    const lineStart = lineStartOf(text, start);
    if (lineStart < 2) continue;
    if (!INDENT_ONLY.test(text.slice(lineStart, start))) continue;
    if (text.indexOf("\n", start) === -1) continue;
    if (blocks[index - 1].node.position!.end.offset! > lineStart) continue;
    const previousLine = text.slice(
      lineStartOf(text, lineStart - 1),
      lineStart - 1,
    );
    if (BLANK_LINE.test(previousLine)) return { index, lineStart };
  }
  return 0;
}

function lineStartOf(text: string, offset: number): number {
  return text.lastIndexOf("\n", offset - 1) + 1;
}

/** Definitions sit at block level, so only containers are searched, never inline content. */
function holdsDefinition(node: Nodes): boolean {
  if (DEFINITION_TYPES.has(node.type)) return true;
  if (
    node.type !== "blockquote" &&
    node.type !== "list" &&
    node.type !== "listItem"
  )
    return false;
  return node.children.some(holdsDefinition);
}
