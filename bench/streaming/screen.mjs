// What a person sees while an answer streams, read off the screen of a virtual display:
//
//   taskset -c A,B node bench/streaming/screen.mjs [--build DIR] [--rounds N]
//       [--interval-ms N] [--key-every-ms N] [--subjects plain,markdown,peer,program,stored]
//       [--shots FOLDER] [--threads] [--prototype SCRIPT] [--raw FOLDER]
//
// A 20,000-character Markdown answer streams in 1,000 events, one every --interval-ms (10:
// shorter than a frame, so the stream never caps the frame rate), into each subject in turn,
// round after round, in a 1024×768 window on one 1280×800 display:
//   plain     floor A: the text appended to a scrolling div in a bare WebKitGTK window
//   markdown  floor B: the program's Markdown view in a content box without its shadow, same
//   peer      react-markdown + remark-gfm rendering the whole text at every read, same box
//   program   the program (an automation build), nothing stored, the answer asked for by a
//             typed send
//   stored    the same with 1,000 stored messages
// Each subject paints the count of chunks it has drawn as a marker's colour; the watcher
// (screen_watcher.cpp) looks at the screen whenever the X server draws into the window,
// decodes the marker and types a key into the text field every --key-every-ms, timing its
// echo. DIR is the build (default build) holding quillet and bench/. With --shots, a picture
// of the screen halfway through each stream is saved in FOLDER (it costs the subject time);
// with --threads, the threads of each subject that used the most processor time meanwhile
// are printed. --prototype names a script run in the program's document before the send, to
// try a change of style or behaviour without building (say, a style sheet it adds). --raw
// keeps each stream's write times and the watcher's lines in FOLDER as JSON.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { parseArgs } from "node:util";
import { rolldown } from "rolldown";
import { build as viteBuild } from "vite";

import {
  configure,
  send,
  waitForComposer,
} from "../../tests/e2e/lib/conversation.mjs";
import { startQuillet } from "../../tests/e2e/lib/quillet.mjs";
import { startDesktopSession } from "../lib/desktop-session.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";
import { freshUserFolders } from "../lib/user-folders.mjs";
import { ANSWER_CHARS, CHUNKS, answerEvents, answerText } from "./answer.mjs";
import { startAnswerServer } from "./answer-server.mjs";
import { screenFigures } from "./screen-figures.mjs";
import { reportTables } from "./screen-report.mjs";
import { busiestThreads, threadTimes } from "./thread-time.mjs";
import { startWatcher } from "./watcher.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, "../..");
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build") },
    rounds: { type: "string", default: "2" },
    "interval-ms": { type: "string", default: "10" },
    "key-every-ms": { type: "string", default: "200" },
    subjects: { type: "string", default: "plain,markdown,peer,program,stored" },
    shots: { type: "string" },
    threads: { type: "boolean", default: false },
    prototype: { type: "string" },
    raw: { type: "string" },
  },
});
const build = path.resolve(options.build);
const rounds = Number(options.rounds);
const intervalMs = Number(options["interval-ms"]);
const keyEveryMs = Number(options["key-every-ms"]);
const subjects = options.subjects.split(",");
const prototype = options.prototype
  ? fs.readFileSync(options.prototype, "utf8")
  : null;
const DISPLAY_SIZE = { width: 1280, height: 800 };
const WINDOW_SIZE = { width: 1024, height: 768 };
/** Where a centred window lands on the display (no window manager moves it). */
const CENTRED = {
  x: (DISPLAY_SIZE.width - WINDOW_SIZE.width) / 2,
  y: (DISPLAY_SIZE.height - WINDOW_SIZE.height) / 2,
};
/** After the last chunk's write, how long a subject may take to show it. */
const CATCH_UP_MS = 60_000;

function fail(message) {
  console.error(`streaming screen bench: ${message}`);
  process.exit(1);
}

const program = path.join(build, "quillet");
const floor = path.join(build, "bench/streaming_floor");
const watcher = path.join(build, "bench/screen_watcher");
const seeder = path.join(build, "bench/seed_conversation");
for (const file of [program, floor, watcher, seeder]) {
  if (!fs.existsSync(file))
    fail(`${file} is missing: build first (cmake --build ${build})`);
}
if (
  !/^QUILLET_AUTOMATION:BOOL=ON$/m.test(
    fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8"),
  )
)
  fail(`${build} must be built with -DQUILLET_AUTOMATION=ON (WebDriver)`);

const run = beginRun();
const work = scratchFolder("quillet-streaming-screen-");
process.on("SIGINT", () => process.exit(130));

const pages = path.join(work, "pages");
await viteBuild({
  configFile: path.join(here, "pages/vite.config.ts"),
  build: { outDir: pages, emptyOutDir: true },
});
const probe = await rolldown({
  input: path.join(here, "program-probe.ts"),
  logLevel: "silent",
});
const probeSource = (await probe.generate({ format: "iife" })).output[0].code;

const events = answerEvents(await answerText());
const server = await startAnswerServer({ events, intervalMs, pages });
const session = await startDesktopSession(work, DISPLAY_SIZE);

/** Folders of one subject's own, the caret not blinking (only typed keys change the field). */
function homeFolders(name) {
  const folders = freshUserFolders(work, name);
  fs.mkdirSync(path.join(folders.XDG_CONFIG_HOME, "gtk-3.0"));
  fs.writeFileSync(
    path.join(folders.XDG_CONFIG_HOME, "gtk-3.0/settings.ini"),
    "[Settings]\ngtk-cursor-blink=false\n",
  );
  return folders;
}

/** What `promise` resolves to; the bench fails if that takes more than `ms`. */
async function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`waited ${ms} ms for ${what}`)),
      ms,
    );
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

const onScreen = (origin, { x, y, width, height }) => ({
  x: origin.x + x,
  y: origin.y + y,
  width,
  height,
});

/** The field's inside, clear of its edges (a focus ring or a scroll bar is no echo). */
const inside = (rect) => ({
  x: rect.x + 8,
  y: rect.y + 8,
  width: rect.width - 16,
  height: rect.height - 16,
});

function watch(origin, { field, marker }) {
  return startWatcher(
    watcher,
    { ...process.env, ...session },
    {
      window: { ...origin, ...WINDOW_SIZE },
      marker: onScreen(origin, marker),
      field: inside(onScreen(origin, field)),
      keyEveryMs,
    },
  );
}

/**
 * Streams the answer into a subject already on screen at `origin`, whose text field and
 * marker are at `places`; `ask` starts the stream, `answer` is the server's for it.
 */
async function streamInto(answer, origin, places, ask, name, pid) {
  const watching = watch(origin, places);
  await delay(500);
  await ask();
  const timesBefore = options.threads ? threadTimes(pid) : null;
  const started = performance.now();
  // The field settles from the send before the keys are typed.
  await delay(300);
  watching.typeKeys();
  if (options.shots) {
    fs.mkdirSync(options.shots, { recursive: true });
    const shot = path.join(options.shots, `${name}.png`);
    setTimeout(
      () =>
        spawn("import", ["-window", "root", shot], {
          env: { ...process.env, ...session },
        }),
      (CHUNKS * intervalMs) / 2,
    );
  }
  const sent = await answer;
  if (timesBefore) {
    const seconds = (performance.now() - started) / 1000;
    console.log(`  ${name}, threads over ${seconds.toFixed(1)} s:`);
    for (const line of busiestThreads(timesBefore, threadTimes(pid), seconds))
      console.log(`    ${line}`);
  }
  await watching.shown(CHUNKS, CATCH_UP_MS);
  const watchEnd = process.hrtime.bigint();
  await delay(200);
  const seen = await watching.stop();
  if (options.raw)
    fs.writeFileSync(
      path.join(options.raw, `${name}.json`),
      JSON.stringify({ sent, ...seen }, (_, value) =>
        typeof value === "bigint" ? Number(value) : value,
      ),
    );
  return screenFigures(sent, seen, watchEnd);
}

async function measureFloor(name, page) {
  let stopping = false;
  const folders = homeFolders(page);
  // The page asks for the answer as soon as it loads.
  const answer = server.stream();
  const ready = server.ready();
  const window = spawn(floor, [`${server.origin}/pages/${page}`], {
    env: { ...process.env, ...session, ...folders },
    stdio: ["ignore", "ignore", "inherit"],
  });
  window.on("exit", (code, signal) => {
    if (!stopping)
      console.error(`  ${name}: the floor window ended (${code ?? signal})`);
  });
  try {
    const places = await within(ready, 30_000, `${page} to report ready`);
    return await streamInto(
      answer,
      CENTRED,
      places,
      async () => server.release(),
      name,
      window.pid,
    );
  } finally {
    stopping = true;
    if (window.exitCode === null && window.signalCode === null) {
      const ended = new Promise((resolve) => window.on("exit", resolve));
      window.kill();
      await ended;
    }
  }
}

async function measureProgram(stored) {
  const folders = homeFolders(stored ? "stored" : "program");
  if (stored) {
    const database = path.join(
      folders.XDG_DATA_HOME,
      "com.morvant.quillet/store.sqlite3",
    );
    const seeded = spawnSync(seeder, [database, "1000"], { encoding: "utf8" });
    if (seeded.status !== 0) fail(`seeding failed: ${seeded.stderr}`);
  }
  const quillet = await startQuillet({
    env: { ...session, ...folders },
    binary: program,
  });
  try {
    await waitForComposer(quillet.session);
    await configure(quillet.session, {
      apiKey: "sk-bench",
      baseURL: `${server.origin}/v1`,
    });
    await quillet.session.execute(probeSource);
    if (prototype) await quillet.session.execute(prototype);
    const { x, y } = await quillet.session.windowRect();
    const places = await quillet.session.execute(
      `const placeOf = (element) => {
         const { x, y, width, height } = element.getBoundingClientRect();
         return { x, y, width, height };
       };
       return {
         field: placeOf(document.querySelector('textarea[placeholder="Enter message here..."]')),
         marker: placeOf(document.getElementById("bench-marker")),
       };`,
    );
    return await streamInto(
      server.stream(),
      { x, y },
      places,
      () => send(quillet.session, "Go on."),
      stored ? "stored" : "program",
      quillet.pid,
    );
  } finally {
    await quillet.stop();
  }
}

const MEASURE = {
  plain: () => measureFloor("plain", "plain.html"),
  markdown: () => measureFloor("markdown", "view.html?subject=markdown"),
  peer: () => measureFloor("peer", "view.html?subject=peer"),
  program: () => measureProgram(false),
  stored: () => measureProgram(true),
};
for (const subject of subjects)
  if (!MEASURE[subject]) fail(`unknown subject ${subject}`);

console.log(
  `${ANSWER_CHARS} characters in ${CHUNKS} events, one every ${intervalMs} ms; a key every ${keyEveryMs} ms; ${rounds} rounds`,
);
const results = Object.fromEntries(subjects.map((subject) => [subject, []]));
for (let round = 1; round <= rounds; round++) {
  for (const subject of subjects) {
    const figures = await MEASURE[subject]().catch((error) => {
      // A web view that crashed at its start is started once more; twice is a failure.
      console.error(
        `  round ${round}, ${subject}: ${error.message}; once more`,
      );
      return MEASURE[subject]();
    });
    results[subject].push(figures);
    console.log(
      `  round ${round}, ${subject}: ${figures.fps.toFixed(1)} frames/s, chunk p95 ${figures.chunkP95Ms.toFixed(0)} ms`,
    );
  }
}
server.close();
console.log(reportTables(results));
console.log(`\n${run.describe()}`);
process.exit(0);
