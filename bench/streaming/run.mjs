// The time one streamed chunk costs the interface, in the program's own WebKitGTK web view and
// in Chromium, measured side by side in one run:
//
//   node bench/streaming/run.mjs [--build DIR] [--engines webkit,chromium]
//                                [--conversations short,long] [--delay-ms N]
//
// DIR is an end-to-end build (QUILLET_AUTOMATION=ON; default build-automation): its program
// runs under WebKitWebDriver, and its interface bundle is what Chromium loads. In each engine
// the whole interface runs on a stored conversation (a short one, then 1,000 entries of about
// 5 MB); a typed question is sent to tools/mock-openai, which answers 20,000 characters of
// mixed Markdown in 1,000 events, one every --delay-ms. probe.js times every update in the
// document: the answer's write (once per frame at most) → store → render → layout. The
// display, bus and keyring are started here; nothing else is needed.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";

import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  configure,
  lastEntries,
  send,
  until,
  waitForComposer,
} from "../../tests/e2e/lib/conversation.mjs";
import { startQuillet } from "../../tests/e2e/lib/quillet.mjs";
import { CHROMIUM, CHROMIUM_FLAGS } from "../../tests/views/lib/chromium.mjs";
import { startDesktopSession } from "../lib/desktop-session.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";
import { freshUserFolders, seedConversation } from "../lib/user-folders.mjs";
import { serveFolder } from "../lib/static-site.mjs";
import { ANSWER_CHARS, CHUNKS, answerEvents, answerText } from "./answer.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, "../..");
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build-automation") },
    engines: { type: "string", default: "webkit,chromium" },
    "delay-ms": { type: "string", default: "25" },
    conversations: { type: "string", default: "short,long" },
  },
});
const build = path.resolve(options.build);
const engines = options.engines.split(",");
const delayMs = Number(options["delay-ms"]);

/** The last updates, over which the figures "at the end" are taken. */
const END_UPDATES = 100;
const TARGET = { medianMs: 8, worstMs: 16 };
const CASES = [
  { key: "short", name: "short conversation", entries: 4, answerChars: 0 },
  {
    key: "long",
    name: "1,000 stored messages",
    entries: 1000,
    answerChars: 10_000,
  },
].filter((testCase) => options.conversations.split(",").includes(testCase.key));
const VIEWPORT = { width: 1024, height: 768 };
// The document's policy in the program (HostConfig), so that Chromium runs under the same;
// outside the program the chat goes through the browser's own fetch, so the service on
// loopback is let in.
const POLICY =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: http: https:; connect-src 'self' http://127.0.0.1:*";

function fail(message) {
  console.error(`streaming bench: ${message}`);
  process.exit(1);
}

const program = path.join(build, "quillet");
const seeder = path.join(build, "bench/seed_conversation");
const dist = path.join(build, "src/ui_bundle/dist");
for (const file of [program, seeder, dist]) {
  if (!fs.existsSync(file))
    fail(`${file} is missing: build first (cmake --build ${build})`);
}
const cache = fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8");
if (!/^QUILLET_AUTOMATION:BOOL=ON$/m.test(cache))
  fail(`${build} must be built with -DQUILLET_AUTOMATION=ON (WebDriver)`);

const work = scratchFolder("quillet-streaming-");
process.on("SIGINT", () => process.exit(130));

const probeSource = fs.readFileSync(path.join(here, "probe.js"), "utf8");
const standInHost = fs.readFileSync(
  path.join(here, "stand-in-host.js"),
  "utf8",
);

function seedArgs(testCase) {
  return [String(testCase.entries), String(testCase.answerChars)];
}

function isAnswered({ last: [entry] }) {
  if (entry?.state === "error") fail(`the answer failed: ${entry.text}`);
  return entry?.role === "assistant" && entry.state === "done";
}
const waitLong = { attempts: 4 * 600, every: 100 };

async function runInWebKit(session, testCase, events) {
  const folders = freshUserFolders(work, "webkit");
  seedConversation(seeder, folders, seedArgs(testCase));

  const mock = await createMockServer({ noCors: true });
  const quillet = await startQuillet({
    env: { ...session, ...folders },
    binary: program,
  });
  try {
    await waitForComposer(quillet.session);
    await configure(quillet.session, {
      apiKey: "sk-bench",
      baseURL: mock.baseURL,
    });
    mock.enqueue({ body: events, writeDelayMs: delayMs });
    await quillet.session.execute(probeSource);
    await send(quillet.session, "Go on.");
    await until(
      async () => isAnswered(await lastEntries(quillet.session, 1)),
      waitLong,
    );
    return await quillet.session.execute(
      "const p = window.__chunkProbe; p.recording = false; return { updates: p.updates, frameGaps: p.frameGaps };",
    );
  } finally {
    await quillet.stop();
    await mock.close();
  }
}

async function runInChromium(browser, site, testCase, events) {
  const listed = spawnSync(seeder, ["--json", ...seedArgs(testCase)], {
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
  if (listed.status !== 0) fail(`seeding failed: ${listed.stderr}`);
  const mock = await createMockServer();
  const page = await browser.newPage();
  try {
    await page.setViewportSize(VIEWPORT);
    await page.addInitScript(
      (seed) => {
        window.__benchSeed = seed;
      },
      {
        token: "sk-bench",
        values: {
          messages: listed.stdout.trim(),
          openai_base_url: JSON.stringify(mock.baseURL),
        },
      },
    );
    await page.addInitScript(standInHost);
    await page.goto(`http://127.0.0.1:${site.address().port}/index.html`);
    await page.waitForSelector("textarea");
    mock.enqueue({ body: events, writeDelayMs: delayMs });
    await page.evaluate(probeSource);
    await page.fill("textarea", "Go on.");
    await page.press("textarea", "Enter");
    await until(
      async () =>
        isAnswered(
          await page.evaluate(() => {
            const all = document.querySelectorAll("[data-created]");
            const last = all[all.length - 1];
            return {
              last: [
                {
                  role: last?.dataset.role,
                  state: last?.dataset.state,
                  text: last?.querySelector("[data-entry-text]")?.textContent,
                },
              ],
            };
          }),
        ),
      waitLong,
    );
    return await page.evaluate(() => {
      const p = window.__chunkProbe;
      p.recording = false;
      return { updates: p.updates, frameGaps: p.frameGaps };
    });
  } finally {
    await page.close();
    await mock.close();
  }
}

/** The value below which `share` of `list` lies. */
const quantile = (list, share) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
};

function figures({ updates, frameGaps }) {
  const totals = updates.map(([total]) => total);
  const end = totals.slice(-END_UPDATES);
  return {
    count: updates.length,
    reads: updates.reduce((sum, [, , reads]) => sum + reads, 0),
    medianMs: quantile(totals, 0.5),
    p95Ms: quantile(totals, 0.95),
    worstMs: Math.max(...totals),
    endMedianMs: quantile(end, 0.5),
    endWorstMs: Math.max(...end),
    layoutMedianMs: quantile(
      updates.map(([, layout]) => layout),
      0.5,
    ),
    readsPerUpdateMedian: quantile(
      updates.map(([, , reads]) => reads),
      0.5,
    ),
    frameGapP95Ms: quantile(frameGaps, 0.95),
    worstFrameGapMs: Math.max(...frameGaps),
  };
}

const text = await answerText();
const events = answerEvents(text);
const loadavg = () =>
  os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
const run = beginRun();
console.log(
  `${ANSWER_CHARS} characters in ${CHUNKS} events, one every ${delayMs} ms`,
);
for (const testCase of CASES) {
  const listed = spawnSync(seeder, ["--json", ...seedArgs(testCase)], {
    maxBuffer: 64 * 1024 * 1024,
  });
  console.log(
    `${testCase.name}: ${testCase.entries} entries stored, ${listed.stdout.length} bytes as JSON`,
  );
}

const results = [];
if (engines.includes("webkit")) {
  const session = await startDesktopSession(work, VIEWPORT);
  for (const testCase of CASES) {
    const measured = await runInWebKit(session, testCase, events);
    results.push({
      engine: "WebKitGTK (program)",
      testCase,
      ...figures(measured),
    });
    console.log(`  done: WebKitGTK, ${testCase.name} (load ${loadavg()})`);
  }
}
if (engines.includes("chromium")) {
  const profile = fs.mkdtempSync(path.join(work, "chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    args: CHROMIUM_FLAGS,
    viewport: VIEWPORT,
  });
  // The interface bundle under the program's policy.
  const site = await serveFolder(dist, { "content-security-policy": POLICY });
  try {
    for (const testCase of CASES) {
      const measured = await runInChromium(browser, site, testCase, events);
      results.push({ engine: "Chromium", testCase, ...figures(measured) });
      console.log(`  done: Chromium, ${testCase.name} (load ${loadavg()})`);
    }
  } finally {
    await browser.close();
    site.close();
  }
}

const ms = (value) => value.toFixed(1);
const verdict = (value, limit) =>
  `${value < limit ? "met" : "missed"} (${(value / limit).toFixed(2)}× the limit)`;
console.log(
  `\nms per update (conversation write → store → render → layout); "end" = the last ${END_UPDATES} updates; an update carries every chunk read since the one before (one write per frame at most):\n`,
);
console.log(
  "| engine | conversation | updates / chunks read | median | p95 | worst | end median | end worst | layout median | chunks per update, median | frame gap p95 / worst | median < 8 ms | end worst < 16 ms |",
);
console.log("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|");
for (const r of results) {
  console.log(
    `| ${r.engine} | ${r.testCase.name} | ${r.count} / ${r.reads} | ${ms(r.medianMs)} | ${ms(r.p95Ms)} | ${ms(r.worstMs)} | ${ms(r.endMedianMs)} | ${ms(r.endWorstMs)} | ${ms(r.layoutMedianMs)} | ${r.readsPerUpdateMedian} | ${ms(r.frameGapP95Ms)} / ${ms(r.worstFrameGapMs)} | ${verdict(Math.max(r.medianMs, r.endMedianMs), TARGET.medianMs)} | ${verdict(r.endWorstMs, TARGET.worstMs)} |`,
  );
}
console.log(`\n${run.describe()}`);
process.exit(0);
