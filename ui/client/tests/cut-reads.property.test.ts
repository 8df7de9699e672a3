// Whatever the division of the body into reads, the same chunks come out.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { ChunkStream } from "../chunk-stream";
import { collect } from "./helpers";

const TERMINATORS = ["\n", "\r\n", "\r"] as const;

/** A JSON value whose text never holds a line terminator, as the service writes it. */
function eventData(value: unknown): string {
  return JSON.stringify(value).replace(
    /[\x85\u2028\u2029]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`,
  );
}

/** Text with ASCII, two-, three- and four-byte UTF-8 characters and the separators. */
const content = fc.string({
  unit: fc.oneof(
    fc.constantFrom(
      "a",
      " ",
      "é",
      "€",
      "日",
      "🎉",
      "\u2028",
      "\x85",
      "\r",
      "\n",
    ),
    fc.string({ unit: "grapheme", maxLength: 2 }),
  ),
  maxLength: 12,
});

const body = fc
  .array(
    fc.record({
      chunk: fc.record({ id: fc.nat(), content }),
      terminator: fc.constantFrom(...TERMINATORS),
      comment: fc.boolean(),
      twoLines: fc.boolean(),
    }),
    { maxLength: 6 },
  )
  .map((events) => {
    const text = events
      .map(({ chunk, terminator: t, comment, twoLines }) => {
        // Two data lines are joined with LF, which JSON reads as a blank between tokens.
        const data = twoLines
          ? `{"id":${chunk.id},${t}data: "content":${eventData(chunk.content)}}`
          : eventData(chunk);
        return (
          (comment ? `: keep-alive${t}id: 9${t}` : "") + `data: ${data}${t}${t}`
        );
      })
      .join("");
    return {
      text: `${text}data: [DONE]\n\n`,
      chunks: events.map((e) => e.chunk),
    };
  });

function streamOf(bytes: Uint8Array, cuts: number[]): ChunkStream {
  const ends = [
    ...cuts.map((c) => c % (bytes.length + 1)).sort((a, b) => a - b),
    bytes.length,
  ];
  const readable = new ReadableStream<Uint8Array>({
    start(controller) {
      let start = 0;
      for (const end of ends) {
        controller.enqueue(bytes.slice(start, end));
        start = end;
      }
      controller.close();
    },
  });
  return new ChunkStream(readable, new AbortController());
}

describe("ChunkStream over arbitrary reads", () => {
  it("yields the chunks that were sent, however the bytes are cut", async () => {
    await fc.assert(
      fc.asyncProperty(
        body,
        fc.array(fc.nat(), { maxLength: 40 }),
        async (sent, cuts) => {
          const bytes = new TextEncoder().encode(sent.text);
          expect(await collect(streamOf(bytes, cuts))).toEqual(sent.chunks);
        },
      ),
      { numRuns: 400 },
    );
  });

  it("cuts at every single position, including inside characters and between CR and LF", async () => {
    const text =
      'data: {"t":"é€🎉"}\r\n\r\n: c\rdata: {"t":\r\ndata: "x"}\r\rdata: [DONE]\r\n\r\n';
    const bytes = new TextEncoder().encode(text);
    for (let at = 0; at <= bytes.length; at += 1) {
      for (const cuts of [[at], [at, at], [at, at + 1]]) {
        expect(await collect(streamOf(bytes, cuts))).toEqual([
          { t: "é€🎉" },
          { t: "x" },
        ]);
      }
    }
  });

  it("turns invalid UTF-8 into replacement characters without losing the line", async () => {
    const bytes = new Uint8Array([
      ...new TextEncoder().encode('data: {"t":"'),
      0xc3,
      0x28,
      ...new TextEncoder().encode('"}\n\n'),
    ]);
    expect(await collect(streamOf(bytes, [13]))).toEqual([{ t: "\ufffd(" }]);
  });
});
