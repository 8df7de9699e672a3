import { h, render, type VNode } from "preact";

import { MarkdownView } from "../MarkdownView";
import { renderText } from "../markdownPipeline";

/** The markup a tree gives when drawn into a fresh element. */
export function htmlOf(tree: VNode): string {
  const root = document.createElement("div");
  render(tree, root);
  return markupOf(root);
}

/**
 * The markup of `root`'s children in a canonical form: attributes in name order (a live update
 * may add them in another order than a fresh render), and a checkbox's ticked state, which is a
 * property, written as the `checked` attribute.
 */
function markupOf(root: Element): string {
  const copy = root.cloneNode(true) as Element;
  const boxes = root.querySelectorAll("input");
  copy.querySelectorAll("input").forEach((box, index) => {
    box.toggleAttribute("checked", boxes[index].checked);
  });
  for (const element of copy.querySelectorAll("*")) {
    const attributes = [...element.attributes].map(
      (a) => [a.name, a.value] as const,
    );
    for (const [name] of attributes) element.removeAttribute(name);
    attributes.sort(([a], [b]) => (a < b ? -1 : 1));
    for (const [name, value] of attributes) element.setAttribute(name, value);
  }
  return copy.innerHTML;
}

/** Markup text in the canonical form of the rendered markup. */
export function canonicalMarkup(html: string): string {
  const root = document.createElement("div");
  root.innerHTML = html;
  return markupOf(root);
}

/** The markup of a full render of `text` in one go, with no block splitting. */
export function wholeRenderHtml(text: string): string {
  return htmlOf(renderText(text));
}

/**
 * Streams `text` into one MarkdownView, cut after each offset of `cuts`, and returns the first
 * cut where the view's markup differs from a full render of the same prefix (or null).
 */
export function firstStreamingMismatch(
  text: string,
  cuts: Iterable<number>,
): { cut: number; streamed: string; whole: string } | null {
  const root = document.createElement("div");
  for (const cut of cuts) {
    const prefix = text.slice(0, cut);
    render(h(MarkdownView, { content: prefix }), root);
    const whole = wholeRenderHtml(prefix);
    const streamed = markupOf(root);
    if (streamed !== whole) return { cut, streamed, whole };
  }
  render(null, root);
  return null;
}

/** Every offset from 1 to the text's length. */
export function everyPrefix(text: string): number[] {
  return Array.from({ length: text.length }, (_, index) => index + 1);
}
