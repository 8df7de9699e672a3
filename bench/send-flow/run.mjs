// Send-flow benchmark: one send on a stored conversation of 1 MB of text (about 250k tokens)
// from `onSend` to the user entry stored, and the per-chunk store update (write, notification,
// every binding's new value and the durable write) on a 20 MB conversation next to a 10 KB one.
// Runs the real store and send flow in Node on a happy-dom window; the host's side of the
// durable write is a stand-in that answers at once; its own cost per chunk is measured by
// bench/store/ (build/store_bench).
//
// Usage: node bench/send-flow/run.mjs. Never run as a test.
import { mkdirSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { rolldown } from "rolldown";

const root = fileURLToPath(new URL("../../", import.meta.url));
const workDir = `${root}.cache/bench-send-flow`;
const SENDS = 8;
const CHUNKS = 400;
const BINDINGS = 4;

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

const small = await scenario.chunkTimes(10_000, CHUNKS, BINDINGS);
const large = await scenario.chunkTimes(20_000_000, CHUNKS, BINDINGS);
const smallAgain = await scenario.chunkTimes(10_000, CHUNKS, BINDINGS);
const smallMedian = Math.min(median(small), median(smallAgain));
console.log(
  `per chunk, ${BINDINGS} bindings, durable write included: 10 KB median ${ms(smallMedian)}, ` +
    `20 MB median ${ms(median(large))} (target < 2 ms), ` +
    `ratio ${(median(large) / smallMedian).toFixed(2)} (target <= 1.5)`,
);
