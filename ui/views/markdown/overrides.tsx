import type { JSX } from "preact";
import { useContext } from "preact/hooks";
import type { Components, ExtraProps } from "react-markdown";

import { CodeCopyButton, CodeCopyContext } from "./CodeCopyButton";

/** The props react-markdown hands to an element override: the element's own plus its node. */
type OverrideProps<Tag extends keyof JSX.IntrinsicElements> =
  JSX.IntrinsicElements[Tag] & ExtraProps;

/** Classes every code block gets: keep line breaks, wrap long lines, one dark surface. */
const CODE_BLOCK_CLASSES = "whitespace-pre-wrap bg-neutral-800";

/** Classes that anchor the copy button to a block's corner and show it on hover. */
const COPY_ANCHOR_CLASSES = "group relative";

/**
 * A code block: its own classes kept, the wrapping and surface classes added; with a copier
 * in reach, a copy button after its code.
 */
export function CodeBlock({
  node: _node,
  className,
  children,
  ...props
}: OverrideProps<"pre">) {
  const copy = useContext(CodeCopyContext);
  // The renderer passes classes as plain text, never as a signal.
  const own = typeof className === "string" ? className : "";
  const added = copy
    ? `${CODE_BLOCK_CLASSES} ${COPY_ANCHOR_CLASSES}`
    : CODE_BLOCK_CLASSES;
  const classes = own ? `${own} ${added}` : added;
  return (
    <pre {...props} className={classes}>
      {children}
      {copy && <CodeCopyButton copy={copy} />}
    </pre>
  );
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
