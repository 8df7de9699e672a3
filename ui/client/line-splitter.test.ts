import { describe, expect, it } from "vitest";
import { ClientError } from "./errors";
import { CLIENT_MESSAGES } from "./limits";
import { LineSplitter } from "./line-splitter";

function split(reads: string[]): string[] {
  const splitter = new LineSplitter();
  const lines: string[] = [];
  for (const text of reads) splitter.feed(text, (line) => lines.push(line));
  splitter.end((line) => lines.push(line));
  return lines;
}

describe("LineSplitter", () => {
  it.each([
    ["LF", ["a\nb\n"], ["a", "b"]],
    ["CR LF as one terminator", ["a\r\nb\r\n"], ["a", "b"]],
    ["lone CR", ["a\rb\r"], ["a", "b"]],
    ["CR CR LF is two terminators", ["a\r\r\nb"], ["a", "", "b"]],
    ["LF CR is two terminators", ["a\n\rb"], ["a", "", "b"]],
    [
      "VT, FF and U+001C to U+001E",
      ["a\vb\fc\x1cd\x1de\x1ef"],
      ["a", "b", "c", "d", "e", "f"],
    ],
    ["NEL, LS and PS", ["a\x85b\u2028c\u2029d"], ["a", "b", "c", "d"]],
    ["tab and U+001F are not terminators", ["a\tb\x1fc\n"], ["a\tb\x1fc"]],
    ["a line continued across reads", ["da", "ta: ", "x\n"], ["data: x"]],
    [
      "CR at the end of a read, LF opening the next",
      ["a\r", "\nb\n"],
      ["a", "b"],
    ],
    ["CR at the end of a read, other text next", ["a\r", "b\n"], ["a", "b"]],
    ["CR, then an empty read, then LF", ["a\r", "", "\nb"], ["a", "b"]],
    ["CR then CR across reads", ["a\r", "\r", "\n"], ["a", ""]],
    ["terminator right after a read boundary", ["a", "\n", "b"], ["a", "b"]],
    ["text after the last terminator is a final line", ["a\nb"], ["a", "b"]],
    ["a CR held at the end of the body ends its line", ["a\r"], ["a"]],
    ["empty lines are kept", ["\n\n"], ["", ""]],
    ["no text at all", [], []],
  ])("%s", (_label, reads, lines) => {
    expect(split(reads)).toEqual(lines);
  });

  it("joins a long line that arrives in many small reads", () => {
    const reads = Array.from({ length: 1000 }, (_, i) => String(i % 10));
    expect(split([...reads, "\n"])).toEqual([reads.join("")]);
  });

  describe("a line longer than the limit", () => {
    const limit = 8;
    function splitWithin(reads: string[]): string[] {
      const splitter = new LineSplitter(limit);
      const lines: string[] = [];
      for (const text of reads) splitter.feed(text, (line) => lines.push(line));
      splitter.end((line) => lines.push(line));
      return lines;
    }

    it.each([
      ["in one read", ["123456789\n"]],
      ["held across reads, never ended", ["1234", "5678", "9"]],
      ["ended by the read that passes the limit", ["12345", "6789\n"]],
    ])("fails %s", (_label, reads) => {
      expect(() => splitWithin(reads)).toThrow(
        new ClientError(CLIENT_MESSAGES.lineTooLong(limit)),
      );
    });

    it("passes lines of exactly the limit, however they arrive", () => {
      expect(splitWithin(["1234", "5678\n12345678", "\r\n"])).toEqual([
        "12345678",
        "12345678",
      ]);
    });
  });
});
