// Cuts the decoded body text into lines, whatever the division of the body into reads.
//
// Performance notes (bench/stream-decoder). JSON parsing takes about nine tenths of the time
// from bytes to chunk objects, so splitting must stay near free; from bytes to chunk objects
// the decoder runs level with eventsource-parser. Kept: one `indexOf` per terminator character,
// each position remembered until passed, so every search runs over the text at most once, in
// native code. Rejected: one regular expression with a class of all terminators (about 0.8 G
// characters/s against about 9 for the `indexOf` searches together; it cost 5 to 10 % of the
// whole decoder), and a loop over every code unit (about 0.2 G characters/s). The six extra
// terminators that eventsource-parser does not look for still cost about a tenth of the
// splitting alone on 1400-byte reads. The unfinished line is kept as pieces and joined once, so
// a 10 MB line arriving in small reads costs linear time.

import { ClientError } from "./errors";
import { CLIENT_MESSAGES, STREAM_LIMITS } from "./limits";

const LF = 0x0a;

/** The terminators other than LF and CR, rare in real streams. */
const RARE_TERMINATORS = [
  "\v",
  "\f",
  "\x1c",
  "\x1d",
  "\x1e",
  "\x85",
  "\u2028",
  "\u2029",
];

/** Receives each complete line, without its terminator. */
export type LineSink = (line: string) => void;

/** Splits text arriving in pieces into lines ended by CR LF, LF, CR, VT, FF, U+001C to U+001E,
 * NEL, LS or PS. A line longer than `maxLineChars` fails with a `ClientError` as soon as that
 * much of it has come, so that a line never ended cannot take all memory. */
export class LineSplitter {
  readonly #maxLineChars: number;
  /** Start of the line not yet ended. */
  #pending: string[] = [];
  #pendingChars = 0;
  /** The previous piece ended with CR: an LF opening the next one belongs to that terminator. */
  #afterCR = false;
  /** Search positions of the rare terminators within the current piece (see `searchRare`). */
  readonly #rare: number[] = RARE_TERMINATORS.map(() => -1);

  constructor(maxLineChars: number = STREAM_LIMITS.lineChars) {
    this.#maxLineChars = maxLineChars;
  }

  /** Passes on every line that this piece of text completes. */
  feed(text: string, sink: LineSink): void {
    const length = text.length;
    if (length === 0) return;
    let start = 0;
    if (this.#afterCR) {
      this.#afterCR = false;
      if (text.charCodeAt(0) === LF) start = 1;
    }
    let nextLF = indexOrEnd(text.indexOf("\n", start), length);
    let nextCR = indexOrEnd(text.indexOf("\r", start), length);
    const rare = this.#rare.fill(-1);
    let nextRare = searchRare(text, start, rare);
    for (;;) {
      let end: number;
      let next: number;
      if (nextLF < nextCR && nextLF < nextRare) {
        end = nextLF;
        next = end + 1;
      } else if (nextCR < nextRare) {
        end = nextCR;
        next = end + 1;
        // A CR ends its line at once; only the LF that may follow is still in question.
        if (next === length) this.#afterCR = true;
        else if (text.charCodeAt(next) === LF) next += 1;
      } else if (nextRare < length) {
        end = nextRare;
        next = end + 1;
      } else {
        break;
      }
      this.#checkLength(end - start);
      const piece = text.slice(start, end);
      sink(this.#pending.length === 0 ? piece : this.#joinLine(piece));
      start = next;
      if (nextLF < start)
        nextLF = indexOrEnd(text.indexOf("\n", start), length);
      if (nextCR < start)
        nextCR = indexOrEnd(text.indexOf("\r", start), length);
      if (nextRare < start) nextRare = searchRare(text, start, rare);
    }
    if (start < length) {
      this.#checkLength(length - start);
      this.#pending.push(start === 0 ? text : text.slice(start));
      this.#pendingChars += length - start;
    }
  }

  /** Passes on the text after the last terminator, if any, as the final line. */
  end(sink: LineSink): void {
    this.#afterCR = false;
    if (this.#pending.length > 0) sink(this.#joinLine(""));
  }

  #joinLine(tail: string): string {
    this.#pending.push(tail);
    const line = this.#pending.join("");
    this.#pending = [];
    this.#pendingChars = 0;
    return line;
  }

  /** Fails once the line held so far and `more` of it pass the limit. */
  #checkLength(more: number): void {
    if (this.#pendingChars + more > this.#maxLineChars) {
      this.#pending = [];
      this.#pendingChars = 0;
      throw new ClientError(CLIENT_MESSAGES.lineTooLong(this.#maxLineChars));
    }
  }
}

function indexOrEnd(index: number, length: number): number {
  return index < 0 ? length : index;
}

/** The first rare terminator at or after `from`. `found` remembers each one's next position
 * (-1 before the first search), so that every one of them is searched for only once it has
 * been passed. */
function searchRare(text: string, from: number, found: number[]): number {
  let first = text.length;
  for (let i = 0; i < RARE_TERMINATORS.length; i += 1) {
    let at = found[i]!;
    if (at < from && at !== text.length) {
      at = indexOrEnd(text.indexOf(RARE_TERMINATORS[i]!, from), text.length);
      found[i] = at;
    }
    if (at < first) first = at;
  }
  return first;
}
