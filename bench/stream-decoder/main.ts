// Decoder throughput: event-stream bytes to chunk objects, ours next to eventsource-parser
// (each with the same UTF-8 decoding and JSON parsing around it), measured in one run.
// Run with `node bench/stream-decoder/run.mjs`.

import { createParser } from "eventsource-parser";
import { ChunkDecoder } from "../../ui/client/chunk-decoder";
import { EventDecoder } from "../../ui/client/event-decoder";
import { LineSplitter } from "../../ui/client/line-splitter";
import { answerEvents, sseEvent } from "../../tools/mock-openai/chunks.js";
import { DEFAULT_ANSWER } from "../../tools/mock-openai/answer.js";

const TARGET_BYTES = 8 * 1024 * 1024;
const ROUNDS = 21;
const WARM_UP_ROUNDS = 2;

type Decode = (reads: Uint8Array[]) => number;

/** Ours: the same synchronous core the ChunkStream drives. */
const ours: Decode = (reads) => {
  let count = 0;
  const text = new TextDecoder();
  const decoder = new ChunkDecoder(() => {
    count += 1;
  });
  for (const read of reads) decoder.feed(text.decode(read, { stream: true }));
  decoder.feed(text.decode());
  decoder.end();
  return count;
};

/** The peer: events from eventsource-parser, each one's data parsed as JSON. */
const peer: Decode = (reads) => {
  let count = 0;
  const text = new TextDecoder();
  const parser = createParser({
    onEvent(event) {
      if (event.data === "[DONE]") return;
      JSON.parse(event.data);
      count += 1;
    },
  });
  for (const read of reads) parser.feed(text.decode(read, { stream: true }));
  parser.feed(text.decode());
  return count;
};

/** Ours without the JSON step: lines and events only. */
const oursEvents: Decode = (reads) => {
  let count = 0;
  const text = new TextDecoder();
  const lines = new LineSplitter();
  const events = new EventDecoder();
  const onLine = (line: string) => {
    if (events.line(line) !== null) count += 1;
  };
  for (const read of reads)
    lines.feed(text.decode(read, { stream: true }), onLine);
  lines.feed(text.decode(), onLine);
  lines.end(onLine);
  return count;
};

/** The peer without the JSON step. */
const peerEvents: Decode = (reads) => {
  let count = 0;
  const text = new TextDecoder();
  const parser = createParser({
    onEvent() {
      count += 1;
    },
  });
  for (const read of reads) parser.feed(text.decode(read, { stream: true }));
  parser.feed(text.decode());
  return count;
};

/** A stream of realistic chunks, repeated to the target size. */
function bodyOf(events: string[], terminator: string): Uint8Array {
  const once = events.slice(0, -1).join("").replace(/\n/g, terminator);
  const repeats = Math.max(1, Math.ceil(TARGET_BYTES / once.length));
  return new TextEncoder().encode(
    once.repeat(repeats) + events.at(-1)!.replace(/\n/g, terminator),
  );
}

function cut(bytes: Uint8Array, size: number): Uint8Array[] {
  const reads: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size)
    reads.push(bytes.subarray(at, at + size));
  return reads;
}

/** The best round: on a shared machine the other rounds measure the neighbours as well. */
function best(values: number[]): number {
  return Math.min(...values);
}

const BIG_EVENT = sseEvent({
  content: "lorem ipsum dolor sit amet ".repeat(40_000),
});

const CASES: Array<{ name: string; body: Uint8Array; readSize: number }> = [
  {
    name: "token chunks, LF, 16 KiB reads",
    body: bodyOf(answerEvents(DEFAULT_ANSWER), "\n"),
    readSize: 16_384,
  },
  {
    name: "token chunks, LF, 1400 B reads",
    body: bodyOf(answerEvents(DEFAULT_ANSWER), "\n"),
    readSize: 1_400,
  },
  {
    name: "token chunks, CRLF, 16 KiB reads",
    body: bodyOf(answerEvents(DEFAULT_ANSWER), "\r\n"),
    readSize: 16_384,
  },
  {
    name: "1 MB events, LF, 16 KiB reads",
    body: bodyOf([BIG_EVENT, sseEvent("[DONE]")], "\n"),
    readSize: 16_384,
  },
];

/** CPU time rather than wall time: the machine is shared, and waiting for a core is not the
 * decoder's cost. */
function measure(
  decode: Decode,
  reads: Uint8Array[],
): { ms: number; count: number } {
  const start = process.cpuUsage();
  const count = decode(reads);
  const used = process.cpuUsage(start);
  return { ms: (used.user + used.system) / 1000, count };
}

/** Measures both sides on every case, alternating, and prints their median rates. */
function compare(title: string, sides: { ours: Decode; peer: Decode }): number {
  console.log(
    `\n${title}: ${ROUNDS} rounds per case, MB/s of CPU time in the best round (1 MB = 10^6 bytes)`,
  );
  let worst = Infinity;
  for (const { name, body, readSize } of CASES) {
    const reads = cut(body, readSize);
    const times = { ours: [] as number[], peer: [] as number[] };
    for (let round = 0; round < WARM_UP_ROUNDS + ROUNDS; round += 1) {
      // Alternating order, so neither side always runs on a warmer or fuller heap.
      const order =
        round % 2 === 0
          ? (["ours", "peer"] as const)
          : (["peer", "ours"] as const);
      const counts: number[] = [];
      for (const side of order) {
        const { ms, count } = measure(sides[side], reads);
        counts.push(count);
        if (round >= WARM_UP_ROUNDS) times[side].push(ms);
      }
      if (counts[0] !== counts[1])
        throw new Error(`${name}: counts differ: ${counts}`);
    }
    const rate = (ms: number) => body.length / 1e6 / (ms / 1000);
    const oursRate = rate(best(times.ours));
    const peerRate = rate(best(times.peer));
    worst = Math.min(worst, oursRate / peerRate);
    console.log(
      `${name.padEnd(34)} ours ${oursRate.toFixed(0).padStart(5)} MB/s   ` +
        `eventsource-parser ${peerRate.toFixed(0).padStart(5)} MB/s   ` +
        `ratio ${(oursRate / peerRate).toFixed(2)}`,
    );
  }
  return worst;
}

const chunkRatio = compare("SSE bytes to chunk objects (the target)", {
  ours,
  peer,
});
const eventRatio = compare("SSE bytes to events, no JSON (for reference)", {
  ours: oursEvents,
  peer: peerEvents,
});
console.log(
  `\nlowest ratio ours / eventsource-parser: chunk objects ${chunkRatio.toFixed(2)} ` +
    `(target: at least 1.00), events only ${eventRatio.toFixed(2)}`,
);
