/** Why an answer is shown without its formatting. */
export type PlainReason = "tooLarge" | "failed";

export const PLAIN_NOTICES: Readonly<Record<PlainReason, string>> = {
  tooLarge:
    "Shown as plain text: this answer's formatting is too large to draw.",
  failed: "Shown as plain text: this answer's formatting could not be drawn.",
};

/**
 * An answer's text as written, spaces and line breaks kept, under one line saying why. The line
 * is drawn by the style sheet from an attribute, so that it is no text of the entry's: a find
 * counts and highlights only what the answer holds, and a selection copies only that.
 */
export function PlainAnswer({
  content,
  reason,
}: {
  content: string;
  reason: PlainReason;
}) {
  return (
    <>
      <p
        class="text-sm italic opacity-70 before:content-[attr(data-notice)]"
        data-plain-answer={reason}
        data-notice={PLAIN_NOTICES[reason]}
      />
      <div class="whitespace-pre-wrap">{content}</div>
    </>
  );
}
