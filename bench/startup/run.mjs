// Start-up time and memory of the program against its floors, measured side by side in one run:
//
//   node bench/startup/run.mjs [--build DIR] [--automation-build DIR] [--rounds N]
//                              [--messages N] [--settle-ms N] [--cache warm|cold]
//                              [--frames DIR] [--candidate DIR]
//
// Five subjects, each round in a rotating order, on the same virtual display with fresh data
// and config folders: the bare window (bench/startup/floor_window.cpp, the least a WebKitGTK
// program does to show a page of its own: a one-line blue page, no text), the static floor of
// the program's frame with nothing stored, the program with nothing stored, the static floor
// of its frame with --messages stored entries, and the program with them. A static floor is
// the same window showing the program's settled frame as static markup with the program's
// style sheet and font (bench/startup/capture_frame.mjs, captured at the start of the run
// from --automation-build, an end-to-end build of the same interface). The cache folder
// (where Mesa keeps the shaders it compiled for the web view's compositing) is each
// subject's own across its starts with --cache warm, the default and every start but a
// desktop's first, or fresh at every start with --cache cold, a first start after installing.
//
// startup_probe reads the screen (the program is the normal build, asked nothing) and times
// each start from exec to the first look at which 90% of the text pixels of the frame shown
// --settle-ms after the start show their settled colour, and sums the resident memory of the
// process tree at that time. The figures are medians over the rounds; nothing here is a pass
// or fail. --frames DIR keeps, from each subject's first start (not counted), its settled frame
// and every look at the screen that changed 10,000 pixels or more, as PNG files. --candidate
// DIR (repeatable) adds the program of another normal build, with nothing stored and with the
// messages, to the rounds: a change measured against the build it changes, in the same run.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

import { startDesktopSession } from "../lib/desktop-session.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";
import { freshUserFolders, seedConversation } from "../lib/user-folders.mjs";
import { captureFrame } from "./capture_frame.mjs";

const run = beginRun();
const root = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../..",
);
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build-release") },
    "automation-build": { type: "string", default: path.join(root, "build") },
    rounds: { type: "string", default: "5" },
    messages: { type: "string", default: "1000" },
    "settle-ms": { type: "string", default: "5000" },
    cache: { type: "string", default: "warm" },
    frames: { type: "string" },
    candidate: { type: "string", multiple: true, default: [] },
  },
});
const build = path.resolve(options.build);
const automationBuild = path.resolve(options["automation-build"]);
const rounds = Number(options.rounds);
const messages = Number(options.messages);
const settleMs = Number(options["settle-ms"]);
if (!["warm", "cold"].includes(options.cache))
  fail(`--cache is warm or cold, not ${options.cache}`);
const warmCache = options.cache === "warm";
const framesFolder = options.frames && path.resolve(options.frames);
if (framesFolder) fs.mkdirSync(framesFolder, { recursive: true });

const program = path.join(build, "quillet");
const automationProgram = path.join(automationBuild, "quillet");
const probe = path.join(build, "bench/startup_probe");
const floor = path.join(build, "bench/startup_floor");
const seeder = path.join(build, "bench/seed_conversation");
for (const file of [program, automationProgram, probe, floor, seeder]) {
  if (!fs.existsSync(file))
    fail(
      `${file} is missing: build first (cmake --build ${path.dirname(file)})`,
    );
}
const automationOn = (folder) =>
  /^QUILLET_AUTOMATION:BOOL=ON$/m.test(
    fs.readFileSync(path.join(folder, "CMakeCache.txt"), "utf8"),
  );
if (automationOn(build)) {
  fail(
    `${build} is an end-to-end build (QUILLET_AUTOMATION=ON); measure a normal build`,
  );
}
if (!automationOn(automationBuild))
  fail(
    `${automationBuild} is no end-to-end build; the frames are captured through WebDriver`,
  );
const interfaceFolder = (folder) => path.join(folder, "src/ui_bundle/dist");
const interfaceFiles = (folder) =>
  fs
    .readdirSync(path.join(interfaceFolder(folder), "assets"))
    .sort()
    .join(" ");
if (interfaceFiles(build) !== interfaceFiles(automationBuild))
  fail(
    `the two builds carry different interfaces (${interfaceFiles(build)} against ${interfaceFiles(automationBuild)}): rebuild both`,
  );

function fail(message) {
  console.error(`startup bench: ${message}`);
  process.exit(1);
}

const work = scratchFolder("quillet-startup-");
process.on("SIGINT", () => process.exit(130));

// Fresh XDG folders for one start of `subject` (the cache folder its own when warm); the
// stored conversation is written before it when asked.
function userFolders(subject) {
  const folders = freshUserFolders(work, "run", {
    cache: warmCache ? path.join(work, `cache-${subject.key}`) : undefined,
  });
  if (subject.storedMessages > 0)
    seedConversation(seeder, folders, [subject.storedMessages]);
  return folders;
}

function measure(session, subject, frameFile) {
  const env = {
    ...process.env,
    ...session,
    ...userFolders(subject),
  };
  const looks = frameFile && `${frameFile}-looks`;
  if (looks) fs.mkdirSync(looks, { recursive: true });
  const result = spawnSync(
    probe,
    [
      "--settle-ms",
      String(settleMs),
      ...(frameFile
        ? ["--save-frame", `${frameFile}.ppm`, "--save-looks", `${looks}/at`]
        : []),
      "--",
      ...subject.command,
    ],
    { env, encoding: "utf8", timeout: settleMs + 60000 },
  );
  if (result.status !== 0) fail(`${subject.name}: ${result.stderr}`);
  if (frameFile) {
    for (const ppm of [
      `${frameFile}.ppm`,
      ...fs.readdirSync(looks).map((name) => path.join(looks, name)),
    ]) {
      spawnSync("convert", [ppm, ppm.replace(/\.ppm$/, ".png")]);
      fs.rmSync(ppm);
    }
  }
  const field = (key) => {
    const match = result.stdout.match(new RegExp(`^${key} (\\d+)$`, "m"));
    return match ? Number(match[1]) : undefined;
  };
  const exec = field("exec-ns");
  const since = (key) => (field(key) ? (field(key) - exec) / 1e6 : undefined);
  return {
    textMs: since("text-ns"),
    textHalfMs: since("text-half-ns"),
    firstPixelsMs: since("first-pixels-ns"),
    scriptMs: since("script-ns"),
    textPixels: field("text-pixels"),
    rssMb: field("rss-kb") / 1024,
    pssMb: field("pss-kb") / 1024,
    processes: field("processes"),
  };
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};
const fixed = (value, digits = 0) =>
  value === undefined ? "—" : value.toFixed(digits);

const session = await startDesktopSession(work);
console.log(
  `${options.cache} cache folders; capturing the program's frames for the static floors...`,
);
const capturedFloors = {};
for (const [key, storedMessages] of [
  ["empty", 0],
  ["stored", messages],
]) {
  const folder = path.join(work, `static-${key}`);
  const scrolled = await captureFrame({
    automationBinary: automationProgram,
    env: {
      ...session,
      ...userFolders({ key: `capture-${key}`, storedMessages }),
    },
    dist: interfaceFolder(build),
    folder,
  });
  const where = scrolled.length
    ? scrolled
        .map(
          (s) =>
            `${s.tag.toLowerCase()} ${s.atEnd ? "at its end" : "NOT at its end"}`,
        )
        .join(", ")
    : "nothing";
  console.log(`  ${key}: scrolled ${where}`);
  if (framesFolder)
    fs.cpSync(folder, path.join(framesFolder, `static-${key}`), {
      recursive: true,
    });
  capturedFloors[key] = folder;
}

const subjects = [
  { key: "bare", name: "bare window", command: [floor], storedMessages: 0 },
  {
    key: "static-empty",
    name: "static floor, nothing stored",
    command: [floor, capturedFloors.empty],
    storedMessages: 0,
  },
  {
    key: "empty",
    name: "Quillet, nothing stored",
    command: [program],
    storedMessages: 0,
  },
  {
    key: "static-stored",
    name: `static floor, ${messages} messages`,
    command: [floor, capturedFloors.stored],
    storedMessages: 0,
  },
  {
    key: "stored",
    name: `Quillet, ${messages} messages`,
    command: [program],
    storedMessages: messages,
  },
];
for (const [index, folder] of options.candidate.entries()) {
  const candidate = path.join(path.resolve(folder), "quillet");
  if (!fs.existsSync(candidate)) fail(`${candidate} is missing`);
  const name = `candidate ${index + 1} (${folder})`;
  subjects.push(
    {
      key: `candidate-${index + 1}-empty`,
      name: `${name}, nothing stored`,
      command: [candidate],
      storedMessages: 0,
      floorKey: "static-empty",
    },
    {
      key: `candidate-${index + 1}-stored`,
      name: `${name}, ${messages} messages`,
      command: [candidate],
      storedMessages: messages,
      floorKey: "static-stored",
    },
  );
}

console.log(
  `warming up (one start of each, not counted), then ${rounds} rounds...`,
);
for (const subject of subjects)
  measure(
    session,
    subject,
    framesFolder && path.join(framesFolder, subject.key),
  );
const samples = new Map(subjects.map((subject) => [subject.key, []]));
for (let round = 0; round < rounds; round++) {
  // Rotating the order spreads any drift in the machine's load over all of them.
  for (let i = 0; i < subjects.length; i++) {
    const subject = subjects[(round + i) % subjects.length];
    const sample = measure(session, subject);
    samples.get(subject.key).push(sample);
    console.log(
      `  round ${round + 1}, ${subject.name}: text ${fixed(sample.textMs)} ms, RSS ${fixed(sample.rssMb)} MB`,
    );
  }
}

const summary = new Map();
for (const subject of subjects) {
  const list = samples.get(subject.key);
  const pick = (key) =>
    list.some((s) => s[key] === undefined)
      ? undefined
      : median(list.map((s) => s[key]));
  summary.set(subject.key, {
    name: subject.name,
    textMs: pick("textMs"),
    textHalfMs: pick("textHalfMs"),
    firstPixelsMs: pick("firstPixelsMs"),
    scriptMs: pick("scriptMs"),
    textPixels: pick("textPixels"),
    rssMb: pick("rssMb"),
    pssMb: pick("pssMb"),
    processes: pick("processes"),
    texts: list.map((s) => fixed(s.textMs)),
  });
}

console.log(`\n${run.describe()}`);
console.log(
  `medians of ${rounds} rounds, ${options.cache} cache folders; memory ${settleMs} ms after the start:\n`,
);
console.log(
  "| subject | first frame with text ms | half its text ms | first pixels ms | bare window's script ms | text pixels | tree RSS MB | tree PSS MB | processes | first frame with text, each round |",
);
console.log("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|");
for (const s of summary.values()) {
  console.log(
    `| ${s.name} | ${fixed(s.textMs)} | ${fixed(s.textHalfMs)} | ${fixed(s.firstPixelsMs)} | ${fixed(s.scriptMs)} | ${fixed(s.textPixels)} | ${fixed(s.rssMb)} | ${fixed(s.pssMb)} | ${s.processes} | ${s.texts.join(", ")} |`,
  );
}

const bare = summary.get("bare");
console.log("\nagainst the floors:\n");
console.log(
  "| subject | first frame with text ÷ its static floor's | ÷ the bare window's first pixels | tree RSS − bare window | target |",
);
console.log("|---|---:|---:|---:|---|");
for (const [key, floorKey, target] of [
  ["static-empty", null, "(a floor)"],
  ["empty", "static-empty", "≤ 1.1×, ≤ +50 MB"],
  ["static-stored", null, "(a floor)"],
  ["stored", "static-stored", "≤ 1.3×, ≤ +100 MB"],
  ...subjects
    .filter((subject) => subject.floorKey)
    .map((subject) => [
      subject.key,
      subject.floorKey,
      subject.floorKey === "static-empty"
        ? "≤ 1.1×, ≤ +50 MB"
        : "≤ 1.3×, ≤ +100 MB",
    ]),
]) {
  const s = summary.get(key);
  if (!s) continue;
  const ratio = floorKey
    ? `${fixed(s.textMs / summary.get(floorKey).textMs, 2)}×`
    : "—";
  console.log(
    `| ${s.name} | ${ratio} | ${fixed(s.textMs / bare.firstPixelsMs, 2)}× | ${fixed(s.rssMb - bare.rssMb)} MB | ${target} |`,
  );
}

console.log("\nthe bundle's sizes: node bench/bundle/run.mjs");
console.log(run.describe());
// The daemons' pipes would keep Node waiting; exiting runs the clean-up above.
process.exit(0);
