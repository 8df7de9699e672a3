import type { Root } from "mdast";
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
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
 * The parser the renderer runs (the GFM plugin adds exactly these two extensions and nothing
 * that transforms the tree), with the extensions built once: going through the renderer to
 * parse built them again for every streamed chunk, which cost more than parsing the chunk's
 * few lines in the program's engine.
 */
const GFM_SYNTAX = gfm(GFM_OPTIONS);
const GFM_TREE = gfmFromMarkdown();

/** Parses `text` exactly as the renderer does, and nothing more: no elements are built. */
export function parseMarkdown(text: string): Root {
  return fromMarkdown(text, {
    extensions: [GFM_SYNTAX],
    mdastExtensions: [GFM_TREE],
  });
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
