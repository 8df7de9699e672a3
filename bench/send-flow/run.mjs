// Send-flow benchmark: one send on a stored conversation of 1 MB of text (about 250k tokens)
// from `onSend` to the user entry stored, and the per-chunk store update (write, notification,
// every binding's new value and the durable write) on a 20 MB conversation next to a 10 KB one.
// Runs the real store and send flow in Node on a happy-dom window; the host's side of the
// durable write is a stand-in that answers at once; its own cost per chunk is measured by
// bench/store/ (build/store_bench).
//
// The per-chunk figures come from rounds that alternate the two sizes (after one round of each
// that is not counted), so that a busy moment of the machine falls on both alike. Beside them:
// the bare copy of the 20 MB list's pointers into a new frozen list, which every write must
// make (each binding needs a new list to redraw), so the ratio cannot get below
// (10 KB figure + bare copy) / 10 KB figure.
//
// Usage: node bench/send-flow/run.mjs [--rounds 3] [--chunks 400]. Never run as a test.
import { mkdirSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { rolldown } from "rolldown";

import { beginRun } from "../lib/run-facts.mjs";

const { values: options } = parseArgs({
  options: {
    rounds: { type: "string", default: "3" },
    chunks: { type: "string", default: "400" },
  },
});
const runFacts = beginRun();
const ROUNDS = Number(options.rounds);
const CHUNKS = Number(options.chunks);
const root = fileURLToPath(new URL("../../", import.meta.url));
const workDir = `${root}.cache/bench-send-flow`;
const SENDS = 8;
const BINDINGS = 4;
const SMALL = 10_000;
const LARGE = 20_000_000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(3)} ms`;

mkdirSync(workDir, { recursive: true });
const bundle = await rolldown({
  input: `${root}bench/send-flow/scenario.ts`,
  platform: "node",
  logLevel: "silent",
});
await bundle.write({
  file: `${workDir}/scenario.mjs`,
  format: "esm",
  codeSplitting: false,
});
const scenario = await import(pathToFileURL(`${workDir}/scenario.mjs`).href);

const sends = await scenario.sendTimes(1_000_000, SENDS);
console.log(
  `send on 1 MB, onSend to user entry stored: first ${ms(sends[0])}, ` +
    `then median ${ms(median(sends.slice(1)))} (target < 16 ms)`,
);

await scenario.chunkTimes(SMALL, CHUNKS, BINDINGS);
await scenario.chunkTimes(LARGE, CHUNKS, BINDINGS);
const small = [];
const large = [];
const copies = [];
for (let round = 0; round < ROUNDS; round += 1) {
  small.push(...(await scenario.chunkTimes(SMALL, CHUNKS, BINDINGS)));
  large.push(...(await scenario.chunkTimes(LARGE, CHUNKS, BINDINGS)));
  copies.push(...scenario.copyTimes(CHUNKS));
}
const ratio = median(large) / median(small);
console.log(
  `per chunk, ${BINDINGS} bindings, durable write included, ${ROUNDS} rounds of ` +
    `${CHUNKS} chunks: 10 KB median ${ms(median(small))}, ` +
    `20 MB median ${ms(median(large))} (target < 2 ms), ` +
    `ratio ${ratio.toFixed(2)} (target <= 1.5)`,
);
console.log(
  `bare copy of the 20 MB list (${scenario.storedLength()} entries) into a new frozen list: ` +
    `median ${ms(median(copies))}; lowest ratio with it ` +
    `${((median(small) + median(copies)) / median(small)).toFixed(2)}`,
);
console.log(runFacts.describe());
