// Text from a server, drawn where a person must read it as it is: characters that would draw
// nothing, move the line or turn the text's direction are each shown as U+FFFD, a mark every
// font draws (the control pictures at U+2400 are missing from most).

/** C0 and C1 controls, DEL, bidirectional overrides and isolates, and zero-width marks. */
const kUnseen =
  /[\u0000-\u001f\u007f-\u009f\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g;

/** `text` with every control and invisible format mark shown as U+FFFD. */
export function visibleText(text: string): string {
  return text.replace(kUnseen, "\ufffd");
}
