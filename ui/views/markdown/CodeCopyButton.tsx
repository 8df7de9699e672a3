import { IconCheck, IconCopy } from "@tabler/icons-preact";
import { createContext, type JSX } from "preact";
import { useEffect, useState } from "preact/hooks";

/** Copies a text and resolves whether it arrived; code blocks offer their button under one. */
export type CopyText = (text: string) => Promise<boolean>;

/**
 * Where answers are shown in the program, the copier code blocks offer a copy button with;
 * none elsewhere, so the Markdown alone always gives the plain element tree.
 */
export const CodeCopyContext = createContext<CopyText | null>(null);

// How long the button shows its tick after a copy.
const kCopiedMs = 1500;

/** The text of the code block around `button`, without the line feed the renderer adds. */
function codeTextAround(button: HTMLElement): string {
  const block = button.closest("pre");
  const code = block?.querySelector("code") ?? block;
  return (code?.textContent ?? "").replace(/\n$/, "");
}

/**
 * The copy button at a code block's top right: shown while the pointer is over the block or the
 * button has the keyboard's focus; it ticks once the text is on the clipboard.
 */
export function CodeCopyButton({ copy }: { copy: CopyText }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), kCopiedMs);
    return () => clearTimeout(timer);
  }, [copied]);

  const onClick = async (event: JSX.TargetedMouseEvent<HTMLButtonElement>) => {
    if (await copy(codeTextAround(event.currentTarget))) setCopied(true);
  };

  const label = copied ? "Copied" : "Copy code";
  const Glyph = copied ? IconCheck : IconCopy;
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-code-copy
      class="absolute right-2 top-2 flex h-7 w-7 select-none items-center justify-center rounded-md bg-neutral-700 text-neutral-200 opacity-0 transition-opacity hover:text-[#34d399] focus-visible:opacity-100 group-hover:opacity-100"
      onClick={onClick}
    >
      <Glyph class="h-4 w-4" aria-hidden="true" />
    </button>
  );
}
