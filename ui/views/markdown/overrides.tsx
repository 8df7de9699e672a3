import type { JSX } from "preact";
import type { Components, ExtraProps } from "react-markdown";

/** The props react-markdown hands to an element override: the element's own plus its node. */
type OverrideProps<Tag extends keyof JSX.IntrinsicElements> =
  JSX.IntrinsicElements[Tag] & ExtraProps;

/** Classes every code block gets: keep line breaks, wrap long lines, one dark surface. */
const CODE_BLOCK_CLASSES = "whitespace-pre-wrap bg-neutral-800";

/** A code block: its own classes kept, the wrapping and surface classes added. */
export function CodeBlock({
  node: _node,
  className,
  ...props
}: OverrideProps<"pre">) {
  // The renderer passes classes as plain text, never as a signal.
  const own = typeof className === "string" ? className : "";
  const classes = own ? `${own} ${CODE_BLOCK_CLASSES}` : CODE_BLOCK_CLASSES;
  return <pre {...props} className={classes} />;
}

/**
 * A link: every attribute kept, always opened as a new window. The host's link service decides
 * what a click does; `noreferrer` also keeps the new window from reaching back to this one.
 */
export function Link({ node: _node, ...props }: OverrideProps<"a">) {
  return <a {...props} target="_blank" rel="noreferrer" />;
}

/** The element overrides of answers, by tag name. */
export const markdownComponents: Components = { pre: CodeBlock, a: Link };
