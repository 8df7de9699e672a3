// Cuts the decoded body text into lines, whatever the division of the body into reads.
//
// Performance notes: measured with bench/stream-decoder on answers of 1 to 40 MB. A character
// loop over every code unit (charCodeAt and a table of terminators) ran at about half the speed
// of the LF-only splitting that common SSE parsers do. Kept: `indexOf("\n")` for the terminator
// that real streams use, plus one regular-expression search for all the others whose position
// is remembered until passed, so each character is scanned at most twice in native code. The
// unfinished line is kept as pieces and joined once, so a 10 MB line arriving in small reads
// costs linear time.

const LF = 0x0a;
const CR = 0x0d;

/** Every terminator except LF; CR is among them and pairs with a following LF. */
const OTHER_TERMINATORS = /[\v\f\r\x1c-\x1e\x85\u2028\u2029]/g;

/** Receives each complete line, without its terminator. */
export type LineSink = (line: string) => void;

/** Splits text arriving in pieces into lines ended by CR LF, LF, CR, VT, FF, U+001C to U+001E,
 * NEL, LS or PS. */
export class LineSplitter {
  /** Start of the line not yet ended. */
  #pending: string[] = [];
  /** The previous piece ended with CR: an LF opening the next one belongs to that terminator. */
  #afterCR = false;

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
    let nextOther = searchOther(text, start);
    while (nextLF < length || nextOther < length) {
      let end: number;
      let next: number;
      if (nextLF < nextOther) {
        end = nextLF;
        next = end + 1;
      } else {
        end = nextOther;
        next = end + 1;
        if (text.charCodeAt(end) === CR) {
          // A CR ends its line at once; only the LF that may follow is still in question.
          if (next === length) this.#afterCR = true;
          else if (text.charCodeAt(next) === LF) next += 1;
        }
      }
      sink(this.#takeLine(text.slice(start, end)));
      start = next;
      if (nextLF < start)
        nextLF = indexOrEnd(text.indexOf("\n", start), length);
      if (nextOther < start) nextOther = searchOther(text, start);
    }
    if (start < length)
      this.#pending.push(start === 0 ? text : text.slice(start));
  }

  /** Passes on the text after the last terminator, if any, as the final line. */
  end(sink: LineSink): void {
    this.#afterCR = false;
    if (this.#pending.length > 0) sink(this.#takeLine(""));
  }

  #takeLine(tail: string): string {
    if (this.#pending.length === 0) return tail;
    this.#pending.push(tail);
    const line = this.#pending.join("");
    this.#pending = [];
    return line;
  }
}

function indexOrEnd(index: number, length: number): number {
  return index < 0 ? length : index;
}

function searchOther(text: string, from: number): number {
  OTHER_TERMINATORS.lastIndex = from;
  const match = OTHER_TERMINATORS.exec(text);
  return match ? match.index : text.length;
}
