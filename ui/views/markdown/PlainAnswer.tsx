/** Why an answer is shown without its formatting. */
export type PlainReason = "tooLarge" | "failed";

export const PLAIN_NOTICES: Readonly<Record<PlainReason, string>> = {
  tooLarge:
    "Shown as plain text: this answer's formatting is too large to draw.",
  failed: "Shown as plain text: this answer's formatting could not be drawn.",
};

/** An answer's text as written, spaces and line breaks kept, under one line saying why. */
export function PlainAnswer({
  content,
  reason,
}: {
  content: string;
  reason: PlainReason;
}) {
  return (
    <>
      <p class="text-sm italic opacity-70" data-plain-answer={reason}>
        {PLAIN_NOTICES[reason]}
      </p>
      <div class="whitespace-pre-wrap">{content}</div>
    </>
  );
}
