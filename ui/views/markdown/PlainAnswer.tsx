import { RENDER_BUDGET } from "./renderBudget";

/** Why an answer is shown without its formatting. */
export type PlainReason = "tooLarge" | "failed";

export const PLAIN_NOTICES: Readonly<Record<PlainReason, string>> = {
  tooLarge:
    "Shown as plain text: this answer's formatting is too large to draw.",
  failed: "Shown as plain text: this answer's formatting could not be drawn.",
};

/** Added to the notice when only the start of the answer is shown. */
export const PLAIN_SHOWN_IN_PART =
  ` Only its first ${RENDER_BUDGET.plainChars.toLocaleString("en-US")} characters are ` +
  "shown; Copy takes it whole.";

/**
 * An answer's text as written, spaces and line breaks kept, under one line saying why. The line
 * is drawn by the style sheet from an attribute, so that it is no text of the entry's: a find
 * counts and highlights only what the answer holds, and a selection copies only that. Past a
 * length even plain text takes seconds to lay out, at every chunk of a stream, so only the
 * start is shown: it no longer changes while the answer grows.
 */
export function PlainAnswer({
  content,
  reason,
}: {
  content: string;
  reason: PlainReason;
}) {
  const inPart = content.length > RENDER_BUDGET.plainChars;
  return (
    <>
      <p
        class="text-sm italic opacity-70 before:content-[attr(data-notice)]"
        data-plain-answer={reason}
        data-notice={
          PLAIN_NOTICES[reason] + (inPart ? PLAIN_SHOWN_IN_PART : "")
        }
      />
      <div class="whitespace-pre-wrap">
        {inPart ? shownStart(content) : content}
      </div>
    </>
  );
}

/** The start of `content` that is shown, never ending in the first half of a surrogate pair. */
function shownStart(content: string): string {
  const end = RENDER_BUDGET.plainChars;
  const last = content.charCodeAt(end - 1);
  return content.slice(0, last >= 0xd800 && last <= 0xdbff ? end - 1 : end);
}
