import { describe, expect, test } from "vitest";

import {
  ACKNOWLEDGE_EVERY_BYTES,
  FrameReader,
  type TransportFrame,
} from "./transport-frames";
import { frame, joined } from "./transport-frames.fixture";

/** A reader over `bytes` handed out in pieces of `size` (every byte on its own with 1). */
function readerOf(bytes: Uint8Array, size: number) {
  const pieces: Uint8Array[] = [];
  for (let at = 0; at < bytes.byteLength; at += size)
    pieces.push(bytes.slice(at, at + size));
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const piece = pieces.shift();
      if (piece) controller.enqueue(piece);
      else controller.close();
    },
  }).getReader();
}

async function readAll(reader: FrameReader): Promise<TransportFrame[]> {
  const frames: TransportFrame[] = [];
  for (;;) {
    const next = await reader.next();
    if (next === null) return frames;
    frames.push(next);
  }
}

const head = {
  status: 200,
  statusText: "OK",
  headers: [["x-café", "é"]],
  url: "http://127.0.0.1/v1",
  redirected: false,
  id: 7,
};
const answer = joined([
  frame("H", JSON.stringify(head)),
  frame("D", new Uint8Array([0, 13, 10, 255])),
  frame("D", new Uint8Array(0)),
  frame("F", JSON.stringify({ message: "transfer closed" })),
]);
const expected: TransportFrame[] = [
  { kind: "head", head: head as never },
  { kind: "data", bytes: new Uint8Array([0, 13, 10, 255]) },
  { kind: "data", bytes: new Uint8Array(0) },
  { kind: "failure", message: "transfer closed" },
];

describe("FrameReader", () => {
  test.each([1, 2, 5, 6, 7, 64, answer.byteLength])(
    "reads the same frames from pieces of %i bytes",
    async (size) => {
      expect(await readAll(new FrameReader(readerOf(answer, size)))).toEqual(
        expected,
      );
    },
  );

  test.each([
    ["inside a frame's header", answer.subarray(0, 3)],
    [
      "inside a payload",
      joined([frame("E", ""), frame("D", "abcdef")]).subarray(0, 8),
    ],
    ["at an unknown kind", joined([frame("E", ""), frame("X", "")])],
  ])("rejects an answer that ends or goes wrong %s", async (_, bytes) => {
    await expect(readAll(new FrameReader(readerOf(bytes, 1)))).rejects.toThrow(
      TypeError,
    );
  });

  test("acknowledges what it has taken, once per stretch", async () => {
    const piece = new Uint8Array(ACKNOWLEDGE_EVERY_BYTES / 4);
    const bytes = joined(Array.from({ length: 9 }, () => frame("D", piece)));
    const acknowledged: number[] = [];
    await readAll(
      new FrameReader(readerOf(bytes, 65536), (n) => acknowledged.push(n)),
    );
    const frameBytes = piece.byteLength + 5;
    expect(acknowledged).toEqual([4 * frameBytes, 8 * frameBytes]);
  });
});
