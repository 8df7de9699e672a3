// The token counter in the program's own web view (WebKitGTK, JavaScriptCore), beside the
// JavaScript tokenizers gpt-tokenizer and js-tiktoken in the same document:
//
//   node bench/tokenizer/webview.mjs [--build DIR] [--rounds N] [--pause-ms N] [--counter FILE]
//
// DIR is an end-to-end build (QUILLET_AUTOMATION=ON; default build): each round starts its
// program under WebKitWebDriver with fresh folders, so every round is a fresh web process with
// nothing counted or compiled yet. Once the interface shows its composer and a second has
// passed, ui/core/tokens.ts, bundled as the interface bundle inlines it (and as
// tests/e2e/tokens.test.mjs runs it), is evaluated and timed from asking for the encoder to the
// end of its first count of a short question ("ready"); at once, in the same task, it counts
// the first unseen texts ("at once": a send that started the load). Then the peers' bundle is
// evaluated, timed from its evaluation to its first count, and each peer counts the same
// texts at once. After --pause-ms (default 1000: the load starts when the user starts typing,
// and a question takes longer to type), every contender counts the other unseen texts, once
// each, in an order that rotates per text ("after typing"); last, the corpora's seen texts
// again and again. Unseen texts (corpora.mjs unseenCorpora) were counted by nobody before in
// that process. --counter bundles another version of the counter in place of ours (an older
// one, to compare within one machine's load). The display, bus and keyring are started here.
// Never run as a test.
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { rolldown } from "rolldown";

import { waitForComposer } from "../../tests/e2e/lib/conversation.mjs";
import { startQuillet } from "../../tests/e2e/lib/quillet.mjs";
import { startDesktopSession } from "../lib/desktop-session.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";
import { freshUserFolders } from "../lib/user-folders.mjs";
import { corpora, unseenCorpora } from "./corpora.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, "../..");
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build") },
    rounds: { type: "string", default: "3" },
    "pause-ms": { type: "string", default: "1000" },
    counter: { type: "string", default: path.join(root, "ui/core/tokens.ts") },
  },
});
const build = path.resolve(options.build);
const rounds = Number(options.rounds);
const pauseMs = Number(options["pause-ms"]);
const run = beginRun();

/** Unseen texts per kind: the first AT_ONCE_TEXTS are counted at once, the rest after typing. */
const UNSEEN_TEXTS = 10;
const AT_ONCE_TEXTS = 2;
const UNSEEN_BYTES = 128 * 1024;
const SEEN_SECONDS = 0.5;
/** What the user might type first: the ready time is the encoder's, not a long count's. */
const FIRST_TEXT = "How do I read a file line by line in Python?";
const CONTENDERS = ["ours (WASM)", "gpt-tokenizer", "js-tiktoken"];
const utf8 = new TextEncoder();

function fail(message) {
  console.error(`tokenizer web-view bench: ${message}`);
  process.exit(1);
}

const cache = fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8");
if (!/^QUILLET_AUTOMATION:BOOL=ON$/m.test(cache))
  fail(`${build} must be built with -DQUILLET_AUTOMATION=ON (WebDriver)`);

/** `input` as one script that assigns its exports to `window[name]`. */
async function bundleFor(input, name) {
  const bundle = await rolldown({ input, logLevel: "silent" });
  const { output } = await bundle.generate({
    format: "iife",
    name,
    codeSplitting: false,
  });
  return `${output[0].code}\nwindow.${name} = ${name};`;
}

// Counts each text of each kind once, text after text (kinds alternating); the time of each
// count. A page-side function, given as source to the scripts below.
const COUNT_AT_ONCE = `(count, texts) => {
  const result = {};
  for (const kind of Object.keys(texts)) result[kind] = { ms: [], tokens: [] };
  const most = Math.max(0, ...Object.values(texts).map((list) => list.length));
  for (let index = 0; index < most; index++) {
    for (const [kind, list] of Object.entries(texts)) {
      const begin = performance.now();
      result[kind].tokens.push(count(list[index]));
      result[kind].ms.push(performance.now() - begin);
    }
  }
  return result;
}`;

// Ready: from asking for the encoder to the end of its first count; the at-once counts follow
// in the same task. The document runs each script as a function body, so the bundles assign
// their exports to \`window\`.
const READY_OURS = `
  const [text, texts, done] = arguments;
  const countAtOnce = ${COUNT_AT_ONCE};
  const begin = performance.now();
  window.__benchTokens.getEncoding("cl100k_base").then((encoder) => {
    const loaded = performance.now();
    const tokens = encoder.countTokens(text);
    const end = performance.now();
    const count = (t) => encoder.countTokens(t);
    const atOnce = countAtOnce(count, texts);
    window.__benchCount = { "ours (WASM)": count };
    done({ readyMs: end - begin, loadMs: loaded - begin, tokens, atOnce });
  }, (error) => done({ failed: String(error) }));`;

function readyPeers(source) {
  return `
  const [text, texts] = arguments;
  const countAtOnce = ${COUNT_AT_ONCE};
  const begin = performance.now();
  ${source}
  const evaluated = performance.now();
  const gptCount = (t) => window.__benchPeers.gptTokenizerCount(t);
  const gptTokens = gptCount(text);
  const gptReady = performance.now();
  const gptAtOnce = countAtOnce(gptCount, texts);
  const jsBegin = performance.now();
  const encoder = window.__benchPeers.jsTiktokenEncoding("cl100k_base");
  const jsCount = (t) => encoder.encode(t).length;
  const jsTokens = jsCount(text);
  const jsReady = performance.now();
  const jsAtOnce = countAtOnce(jsCount, texts);
  window.__benchCount["gpt-tokenizer"] = gptCount;
  window.__benchCount["js-tiktoken"] = jsCount;
  return {
    "gpt-tokenizer": { readyMs: gptReady - begin, tokens: gptTokens, atOnce: gptAtOnce },
    "js-tiktoken": {
      readyMs: jsReady - jsBegin + (evaluated - begin),
      tokens: jsTokens,
      atOnce: jsAtOnce,
    },
  };`;
}

// Each text once per contender; the contender that goes first rotates from text to text.
const UNSEEN = `
  const [texts, names] = arguments;
  const result = {};
  for (const name of names) result[name] = {};
  for (const [kind, list] of Object.entries(texts)) {
    for (const name of names) result[name][kind] = { ms: [], tokens: [] };
    list.forEach((text, index) => {
      for (let turn = 0; turn < names.length; turn++) {
        const name = names[(index + turn) % names.length];
        const count = window.__benchCount[name];
        const begin = performance.now();
        const tokens = count(text);
        result[name][kind].ms.push(performance.now() - begin);
        result[name][kind].tokens.push(tokens);
      }
    });
  }
  return result;`;

// The same text again and again, after one count that is not timed.
const SEEN = `
  const [texts, names, seconds] = arguments;
  const result = {};
  for (const name of names) {
    result[name] = {};
    const count = window.__benchCount[name];
    for (const [kind, text] of Object.entries(texts)) {
      const tokens = count(text);
      let counts = 0;
      const begin = performance.now();
      let elapsed = 0;
      do {
        if (count(text) !== tokens) throw new Error("counts differ between rounds");
        counts++;
        elapsed = performance.now() - begin;
      } while (elapsed < seconds * 1000);
      result[name][kind] = { counts, ms: elapsed, tokens };
    }
  }
  return result;`;

// The smallest step performance.now() takes in the document, which bounds what one timing
// can resolve.
const TIMER_STEP = `
  let smallest = Infinity;
  for (let i = 0; i < 20; i++) {
    const first = performance.now();
    let next = first;
    while (next === first) next = performance.now();
    smallest = Math.min(smallest, next - first);
  }
  return smallest;`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};
const bytesOf = (text) => utf8.encode(text).length;
const sum = (values) => values.reduce((a, b) => a + b, 0);

/** The unseen texts split into those counted at once and those counted after typing. */
function splitUnseen(unseen) {
  const part = (from, to) =>
    Object.fromEntries(
      Object.entries(unseen).map(([kind, list]) => [
        kind,
        list.slice(from, to),
      ]),
    );
  return {
    atOnce: part(0, AT_ONCE_TEXTS),
    afterTyping: part(AT_ONCE_TEXTS, UNSEEN_TEXTS),
  };
}

/** Starts the program with fresh folders and waits until its interface has settled. */
async function startSettled(desktop, work) {
  const folders = freshUserFolders(work, "round");
  const quillet = await startQuillet({
    env: { ...desktop, ...folders },
    binary: path.join(build, "quillet"),
  });
  await waitForComposer(quillet.session);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return quillet;
}

/**
 * One round: a program start in which every contender counts the at-once texts as soon as it
 * is ready, and one in which, after the typing pause, they count the others and then the seen
 * texts.
 */
async function measureRound(desktop, work, sources, texts, seen) {
  const ready = {};
  const atOnce = {};
  let quillet = await startSettled(desktop, work);
  try {
    const { session } = quillet;
    await session.execute(sources.ours);
    const ours = await session.executeAsync(READY_OURS, [
      FIRST_TEXT,
      texts.atOnce,
    ]);
    if (ours.failed) fail(`our encoder did not start: ${ours.failed}`);
    const peers = await session.execute(readyPeers(sources.peers), [
      FIRST_TEXT,
      texts.atOnce,
    ]);
    for (const [name, result] of Object.entries({
      "ours (WASM)": ours,
      ...peers,
    })) {
      ready[name] = result;
      atOnce[name] = result.atOnce;
    }
  } finally {
    await quillet.stop();
  }
  quillet = await startSettled(desktop, work);
  try {
    const { session } = quillet;
    const timerStepMs = await session.execute(TIMER_STEP);
    await session.execute(sources.ours);
    const ours = await session.executeAsync(READY_OURS, [FIRST_TEXT, {}]);
    if (ours.failed) fail(`our encoder did not start: ${ours.failed}`);
    const peers = await session.execute(readyPeers(sources.peers), [
      FIRST_TEXT,
      {},
    ]);
    const readyAgain = { "ours (WASM)": ours, ...peers };
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
    const afterTyping = await session.execute(UNSEEN, [
      texts.afterTyping,
      CONTENDERS,
    ]);
    const seenResult = await session.execute(SEEN, [
      seen,
      CONTENDERS,
      SEEN_SECONDS,
    ]);
    return {
      timerStepMs,
      ready: [ready, readyAgain],
      atOnce,
      afterTyping,
      seen: seenResult,
    };
  } finally {
    await quillet.stop();
  }
}

/**
 * MB/s of each contender per kind in one round: the bytes of the first `taken` texts (all of
 * them when not given) over the time they took.
 */
function unseenSpeeds(measured, texts, taken = undefined) {
  return Object.fromEntries(
    CONTENDERS.map((name) => [
      name,
      Object.fromEntries(
        Object.entries(texts).map(([kind, list]) => [
          kind,
          sum(list.slice(0, taken).map(bytesOf)) /
            1e6 /
            (sum(measured[name][kind].ms.slice(0, taken)) / 1000),
        ]),
      ),
    ]),
  );
}

function seenSpeeds(round, seen) {
  return Object.fromEntries(
    CONTENDERS.map((name) => [
      name,
      Object.fromEntries(
        Object.entries(seen).map(([kind, text]) => {
          const { counts, ms } = round.seen[name][kind];
          return [kind, (bytesOf(text) * counts) / 1e6 / (ms / 1000)];
        }),
      ),
    ]),
  );
}

function checkCounts(results) {
  for (const round of results) {
    for (const phase of [round.atOnce, round.afterTyping]) {
      for (const kind of Object.keys(phase[CONTENDERS[0]])) {
        const ours = phase[CONTENDERS[0]][kind].tokens.join();
        for (const name of CONTENDERS.slice(1))
          if (phase[name][kind].tokens.join() !== ours)
            fail(`${name} counts ${kind} differently from ours`);
      }
    }
  }
}

const pad = (value, width) => String(value).padStart(width);

/** A table of median MB/s over the rounds, each with its ratio to the faster peer. */
function printSpeeds(title, perRound, kinds) {
  console.log(
    `${title.padEnd(24)}${kinds.map((kind) => pad(kind, 22)).join("")}`,
  );
  const medians = Object.fromEntries(
    CONTENDERS.map((name) => [
      name,
      Object.fromEntries(
        kinds.map((kind) => [kind, median(perRound.map((r) => r[name][kind]))]),
      ),
    ]),
  );
  for (const name of CONTENDERS) {
    const cells = kinds.map((kind) => {
      const fastestPeer = Math.max(
        ...CONTENDERS.slice(1).map((peer) => medians[peer][kind]),
      );
      const speed = medians[name][kind];
      return pad(
        `${speed.toFixed(1)} (${(speed / fastestPeer).toFixed(2)}x)`,
        22,
      );
    });
    console.log(`${name.padEnd(24)}${cells.join("")}`);
  }
  console.log(
    `  each round, ours / faster peer: ${perRound
      .map((r) =>
        kinds
          .map((kind) =>
            (
              r[CONTENDERS[0]][kind] /
              Math.max(...CONTENDERS.slice(1).map((peer) => r[peer][kind]))
            ).toFixed(2),
          )
          .join(" "),
      )
      .join(" | ")}`,
  );
}

async function main() {
  const work = scratchFolder("quillet-tokenizer-");
  process.on("SIGINT", () => process.exit(130));
  const [oursSource, peersSource] = await Promise.all([
    bundleFor(path.resolve(options.counter), "__benchTokens"),
    bundleFor(path.join(here, "page-peers.js"), "__benchPeers"),
  ]);
  const texts = splitUnseen(unseenCorpora(UNSEEN_TEXTS, UNSEEN_BYTES));
  const seen = corpora();
  const desktop = await startDesktopSession(work);
  const results = [];
  for (let round = 0; round < rounds; round++) {
    console.error(`round ${round + 1} of ${rounds}`);
    results.push(
      await measureRound(
        desktop,
        work,
        { ours: oursSource, peers: peersSource },
        texts,
        seen,
      ),
    );
  }
  checkCounts(results);

  const kinds = Object.keys(seen);
  const kb = (list) => `${list.length} x ${UNSEEN_BYTES / 1024} KB`;
  console.log(
    `WebKitGTK web view, ${rounds} fresh program starts, ${pauseMs} ms typing pause; performance.now() steps by ${median(results.map((r) => r.timerStepMs)).toFixed(3)} ms`,
  );
  console.log("");
  console.log("ready ms: median (each program start)");
  for (const name of CONTENDERS) {
    const readyMs = results.flatMap((r) =>
      r.ready.map((start) => start[name].readyMs),
    );
    console.log(
      `  ${name.padEnd(22)}${pad(median(readyMs).toFixed(1), 7)}  (${readyMs.map((ms) => ms.toFixed(0)).join(", ")})`,
    );
  }
  console.log(
    `  ours: module and table ${median(results.flatMap((r) => r.ready.map((start) => start["ours (WASM)"].loadMs))).toFixed(1)} ms of it`,
  );
  console.log("");
  printSpeeds(
    `at once: first text`,
    results.map((r) => unseenSpeeds(r.atOnce, texts.atOnce, 1)),
    kinds,
  );
  console.log("");
  printSpeeds(
    `at once: ${kb(texts.atOnce.english)}`,
    results.map((r) => unseenSpeeds(r.atOnce, texts.atOnce)),
    kinds,
  );
  console.log("");
  printSpeeds(
    `after typing: ${kb(texts.afterTyping.english)}`,
    results.map((r) => unseenSpeeds(r.afterTyping, texts.afterTyping)),
    kinds,
  );
  console.log("");
  printSpeeds(
    "seen: same text again",
    results.map((r) => seenSpeeds(r, seen)),
    kinds,
  );
  console.log("");
  console.log(run.describe());
}

await main();
// The desktop's daemons end with the process.
process.exit(0);
