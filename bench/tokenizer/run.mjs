// Token counter benchmark in Node: throughput in MB/s of ours (WebAssembly, and the native
// build for seen text) next to the peers `tiktoken` (WebAssembly), `js-tiktoken` and
// `gpt-tokenizer`, with each one's ratio to the fastest peer, first on texts that no contender
// has counted before (corpora.mjs unseenCorpora: each text counted once by each, the same
// texts for all, in an order that rotates per text), then on the corpora's texts counted again
// and again; time until each encoder is ready; the time to count a 1 MB conversation; and what
// the module and table add to the bundle. bench/tokenizer/webview.mjs measures the same in
// the program's web view.
//
// Usage: npm run build:wasm && node bench/tokenizer/run.mjs [path/to/tokenizer_bench]
// Without a path the native binary is looked for in build*/tokenizer/. Never run as a test.
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { beginRun } from "../lib/run-facts.mjs";
import { corpora, unseenCorpora } from "./corpora.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const workDir = `${root}.cache/bench-tokenizer`;
// Each contender runs each text for MINIMUM_SECONDS in each of ROUNDS interleaved rounds and
// keeps its best round, so that load from other processes on a shared machine skews the
// ratios as little as possible.
const MINIMUM_SECONDS = 0.5;
const ROUNDS = 3;
const MEGABYTE = 1e6;
const CONVERSATION_MESSAGES = 200;
const UNSEEN_TEXTS = 10;
const UNSEEN_BYTES = 128 * 1024;
const GENERATED = [
  "ui/generated/tokenizer-wasm.js",
  "ui/generated/cl100k-base-ranks.js",
];
const utf8 = new TextEncoder();

/** Bundles ui/core/tokens.ts as the interface bundle inlines it; returns the file's path. */
async function bundleOurs() {
  mkdirSync(workDir, { recursive: true });
  const bundle = await rolldown({
    input: `${root}ui/core/tokens.ts`,
    logLevel: "silent",
  });
  await bundle.write({
    file: `${workDir}/tokens.mjs`,
    format: "esm",
    codeSplitting: false,
  });
  return `${workDir}/tokens.mjs`;
}

/** Each contender: how to make it ready, and how it counts a text once ready. */
const CONTENDERS = [
  {
    name: "ours (WASM)",
    peer: false,
    async start(oursBundle) {
      const { getEncoding } = await import(oursBundle);
      const encoder = await getEncoding("cl100k_base");
      return (text) => encoder.countTokens(text);
    },
  },
  {
    name: "tiktoken (WASM)",
    peer: true,
    async start() {
      const { get_encoding } = await import("tiktoken");
      const encoder = get_encoding("cl100k_base");
      return (text) => encoder.encode(text).length;
    },
  },
  {
    name: "js-tiktoken",
    peer: true,
    async start() {
      const { getEncoding } = await import("js-tiktoken");
      const encoder = getEncoding("cl100k_base");
      return (text) => encoder.encode(text).length;
    },
  },
  {
    name: "gpt-tokenizer",
    peer: true,
    async start() {
      const { countTokens } =
        await import("gpt-tokenizer/encoding/cl100k_base");
      countTokens("warm up the lazily built tables");
      return (text) => countTokens(text);
    },
  },
];

/** MB/s of `count` on `text`, repeated for at least MINIMUM_SECONDS after one warm-up. */
function throughput(count, text) {
  const bytes = utf8.encode(text).length;
  const tokens = count(text);
  let rounds = 0;
  const start = performance.now();
  let elapsed = 0;
  do {
    if (count(text) !== tokens) throw new Error("counts differ between rounds");
    rounds++;
    elapsed = (performance.now() - start) / 1000;
  } while (elapsed < MINIMUM_SECONDS);
  return { megabytesPerSecond: (bytes * rounds) / elapsed / MEGABYTE, tokens };
}

/**
 * MB/s of each row on `texts` (lists by kind), each text counted once by each row; the row
 * that goes first rotates from text to text. Also checks that all rows count alike.
 */
function unseenSpeeds(rows, texts) {
  const totals = rows.map(() => ({}));
  for (const [kind, list] of Object.entries(texts)) {
    rows.forEach((_, i) => (totals[i][kind] = { ms: 0, bytes: 0 }));
    list.forEach((text, index) => {
      const bytes = utf8.encode(text).length;
      const counts = new Set();
      for (let turn = 0; turn < rows.length; turn++) {
        const i = (index + turn) % rows.length;
        const start = performance.now();
        counts.add(rows[i].count(text));
        totals[i][kind].ms += performance.now() - start;
        totals[i][kind].bytes += bytes;
      }
      if (counts.size !== 1)
        console.log(`warning: token counts differ on unseen ${kind} ${index}`);
    });
  }
  rows.forEach((row, i) => {
    row.unseen = Object.fromEntries(
      Object.entries(totals[i]).map(([kind, { ms, bytes }]) => [
        kind,
        { megabytesPerSecond: bytes / MEGABYTE / (ms / 1000) },
      ]),
    );
  });
}

function findNativeBinary() {
  if (process.argv[2]) return process.argv[2];
  const candidates = readdirSync(root)
    .filter((name) => name.startsWith("build"))
    .map((name) => `${root}${name}/tokenizer/tokenizer_bench`)
    .filter((path) => existsSync(path));
  return candidates.sort(
    (a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs,
  )[0];
}

/** Runs the native benchmark on the corpus files: MB/s and tokens per text, and ready ms. */
function runNative(binary, files) {
  const lines = execFileSync(binary, Object.values(files), { encoding: "utf8" })
    .trim()
    .split("\n");
  const byFile = new Map(
    lines.map((line) => {
      const [key, ...values] = line.split(" ");
      return [key, values];
    }),
  );
  const results = {};
  for (const [name, file] of Object.entries(files)) {
    const [megabytesPerSecond, tokens] = byFile.get(file).map(Number);
    results[name] = { megabytesPerSecond, tokens };
  }
  return { results, readyMs: Number(byFile.get("ready")[0]) };
}

/** A conversation of about 1 MB: the three texts cut into messages of a few kilobytes. */
function conversation(texts) {
  const all = Object.values(texts).join("\n").slice(0, 1_000_000);
  const size = Math.ceil(all.length / CONVERSATION_MESSAGES);
  return Array.from({ length: CONVERSATION_MESSAGES }, (_, i) =>
    all.slice(i * size, (i + 1) * size),
  );
}

const pad = (value, width) => String(value).padStart(width);

/**
 * Prints MB/s of each row's `key` results per text with the ratio to the fastest peer's, and
 * the ready time when `withReady`.
 */
function printTable(title, headings, rows, key, withReady) {
  const names = Object.keys(rows[0][key]);
  const fastestPeer = names.map((name) =>
    Math.max(
      ...rows
        .filter((row) => row.peer)
        .map((row) => row[key][name].megabytesPerSecond),
    ),
  );
  console.log(
    `${title.padEnd(22)}${headings.map((heading) => pad(heading, 22)).join("")}${withReady ? pad("ready ms", 11) : ""}`,
  );
  for (const row of rows) {
    const cells = names.map((name, i) => {
      const speed = row[key][name].megabytesPerSecond;
      return pad(
        `${speed.toFixed(1)} (${(speed / fastestPeer[i]).toFixed(2)}x)`,
        22,
      );
    });
    console.log(
      `${row.name.padEnd(22)}${cells.join("")}${withReady ? pad(row.readyMs.toFixed(1), 11) : ""}`,
    );
  }
}

async function main() {
  const run = beginRun();
  const texts = corpora();
  const files = {};
  mkdirSync(workDir, { recursive: true });
  for (const [name, text] of Object.entries(texts)) {
    files[name] = `${workDir}/${name}.txt`;
    writeFileSync(files[name], text);
  }

  const oursBundle = await bundleOurs();
  const rows = [];
  for (const contender of CONTENDERS) {
    const start = performance.now();
    const count = await contender.start(oursBundle);
    const readyMs = performance.now() - start;
    rows.push({ ...contender, count, readyMs, results: {} });
  }
  const ours = rows[0].count;
  const unseen = unseenCorpora(UNSEEN_TEXTS, UNSEEN_BYTES);
  unseenSpeeds(rows, unseen);
  for (let round = 0; round < ROUNDS; round++) {
    for (const row of rows) {
      for (const [name, text] of Object.entries(texts)) {
        const result = throughput(row.count, text);
        const best = row.results[name];
        if (!best || result.megabytesPerSecond > best.megabytesPerSecond) {
          row.results[name] = result;
        }
      }
    }
  }
  const native = findNativeBinary();
  const nativeRows = [];
  if (native) {
    const { results, readyMs } = runNative(native, files);
    nativeRows.push({ name: "ours (native)", peer: false, readyMs, results });
  }

  const names = Object.keys(texts);
  for (const name of names) {
    const counts = new Set(
      [...rows, ...nativeRows].map((row) => row.results[name].tokens),
    );
    if (counts.size !== 1)
      console.log(`warning: token counts differ on ${name}: ${[...counts]}`);
  }
  const sizes = (of) =>
    names.map(
      (name) =>
        `${name} ${(utf8.encode(of[name]).length / 1024).toFixed(0)} KB`,
    );
  printTable(
    "unseen text, MB/s",
    names.map((name) => `${name} ${UNSEEN_TEXTS} x ${UNSEEN_BYTES / 1024} KB`),
    rows,
    "unseen",
    true,
  );
  console.log("");
  rows.splice(1, 0, ...nativeRows);
  printTable("seen text, MB/s", sizes(texts), rows, "results", true);
  if (!native)
    console.log("(native build not found: build the tokenizer_bench target)");

  const messages = conversation(texts);
  const conversationBytes = messages.reduce(
    (sum, m) => sum + utf8.encode(m).length,
    0,
  );
  const start = performance.now();
  const tokens = messages.reduce((sum, message) => sum + ours(message), 0);
  const conversationMs = performance.now() - start;
  console.log(
    `\ncounting a conversation of ${CONVERSATION_MESSAGES} messages, ${(conversationBytes / MEGABYTE).toFixed(2)} MB, ${tokens} tokens: ${conversationMs.toFixed(1)} ms (WASM)`,
  );
  for (const [label, text] of [
    ["1 MB of '!'", "!".repeat(1 << 20)],
    ["1 MB of spaces", " ".repeat(1 << 20)],
  ]) {
    const begin = performance.now();
    ours(text);
    console.log(
      `${label}: ${(performance.now() - begin).toFixed(1)} ms (WASM)`,
    );
  }

  const bundleBytes = GENERATED.reduce(
    (sum, path) => sum + statSync(`${root}${path}`).size,
    0,
  );
  console.log(
    `module + rank table in the bundle: ${(bundleBytes / MEGABYTE).toFixed(3)} MB`,
  );
  console.log(run.describe());
}

await main();
