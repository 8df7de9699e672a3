// Text from a server, drawn where a person must read it as it is: characters that would draw
// nothing, move the line or turn the text's direction are shown as visible stand-ins.

/** C0 controls and DEL have their own visible pictures (U+2400 to U+2421). */
const kControlPictures = 0x2400;
const kDeletePicture = "\u2421";
/** C1 controls, bidirectional overrides and isolates, and zero-width marks. */
const kInvisible =
  /[\u0080-\u009f\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g;
const kControl = /[\u0000-\u001f\u007f]/g;

/** `text` with every control shown as its picture and every invisible format mark as U+FFFD. */
export function visibleText(text: string): string {
  return text
    .replace(kControl, (c) =>
      c === "\u007f"
        ? kDeletePicture
        : String.fromCharCode(kControlPictures + c.charCodeAt(0)),
    )
    .replace(kInvisible, "\ufffd");
}
