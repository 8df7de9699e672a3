import type { Root } from "mdast";
import type { VNode } from "preact";
import Markdown, { type Options } from "react-markdown";
import remarkGfm from "remark-gfm";

import { safeAddress } from "./addressRule";
import { markdownComponents } from "./overrides";

/** GitHub's dialect; one or two tildes strike through, three or more are text. */
const GFM_OPTIONS = { singleTilde: true } as const;

const BASE_OPTIONS: Readonly<Options> = {
  components: markdownComponents,
  urlTransform: safeAddress,
};

/**
 * Parses `text` with exactly the parser the renderer uses, and nothing more: the tree is taken
 * right after parsing and an empty one is handed on, so no elements are built.
 */
export function parseMarkdown(text: string): Root {
  let parsed: Root | undefined;
  const capture = () => (tree: Root) => {
    parsed = tree;
    return { type: "root", children: [] } satisfies Root;
  };
  Markdown({
    children: text,
    remarkPlugins: [[remarkGfm, GFM_OPTIONS], capture],
  });
  return parsed!;
}

/** Turns an already parsed tree into elements, without parsing anything again. */
export function renderTree(tree: Root): VNode {
  const substitute = () => () => tree;
  return Markdown({
    ...BASE_OPTIONS,
    remarkPlugins: [substitute],
  }) as unknown as VNode;
}

/** Parses and renders `text` in one go: the reference every other path must equal. */
export function renderText(text: string): VNode {
  return Markdown({
    ...BASE_OPTIONS,
    children: text,
    remarkPlugins: [[remarkGfm, GFM_OPTIONS]],
  }) as unknown as VNode;
}
