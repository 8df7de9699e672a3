// What the composer takes. A text area lays out a pasted text as a whole before it can answer
// again: in the program's engine about 0.7 s per megabyte, so a 10 MB paste held the window for
// seconds, and sending it then drew it again in the list (and at every start). The largest
// model's context holds about 128,000 tokens, some 500,000 characters, so a longer message could
// never be answered anyway.

/** Characters (UTF-16 code units) one message may hold. */
export const COMPOSER_LIMITS = {
  maxChars: 500_000,
} as const;

const count = (value: number) => value.toLocaleString("en-US");

export const COMPOSER_MESSAGES = {
  tooLong: (length: number) =>
    `Too long for one message: it holds at most ${count(COMPOSER_LIMITS.maxChars)} ` +
    `characters, and this would make it ${count(length)}.`,
} as const;

/** What the text area would hold once `inserted` characters replace its selection. */
export function lengthAfterInsert(
  field: Pick<HTMLTextAreaElement, "value" | "selectionStart" | "selectionEnd">,
  inserted: number,
): number {
  const selected = Math.abs(field.selectionEnd - field.selectionStart);
  return field.value.length - selected + inserted;
}
