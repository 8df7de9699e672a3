// Start-up time and memory of the program against a floor, measured side by side in one run:
//
//   node bench/startup/run.mjs [--build DIR] [--rounds N] [--messages N] [--settle-ms N]
//                              [--cache warm|cold]
//
// The floor (bench/startup/floor_window.cpp) is the least a WebKitGTK program does to show a
// page of its own. Each round starts, in turn, the floor, the program with nothing stored and
// the program with a stored conversation of --messages entries, each on the same virtual
// display with fresh data and config folders. The cache folder (where Mesa keeps the shaders it
// compiled for the web view's compositing) is each subject's own across its starts with
// --cache warm, the default and every start but a desktop's first, or fresh at every start
// with --cache cold, a first start after installing. startup_probe times them from exec to
// the first pixels they paint (read from the screen, so the program is the normal build,
// asked nothing) and sums the resident memory of each process tree --settle-ms after that
// paint. The figures are medians over the rounds; nothing here is a pass or fail.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { startDesktopSession } from "../lib/desktop-session.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";

const root = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../..",
);
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build") },
    rounds: { type: "string", default: "5" },
    messages: { type: "string", default: "1000" },
    "settle-ms": { type: "string", default: "5000" },
    cache: { type: "string", default: "warm" },
  },
});
const build = path.resolve(options.build);
const rounds = Number(options.rounds);
const messages = Number(options.messages);
const settleMs = Number(options["settle-ms"]);
if (!["warm", "cold"].includes(options.cache))
  fail(`--cache is warm or cold, not ${options.cache}`);
const warmCache = options.cache === "warm";

const program = path.join(build, "quillet");
const probe = path.join(build, "bench/startup_probe");
const floor = path.join(build, "bench/startup_floor");
const seeder = path.join(build, "bench/seed_conversation");
for (const file of [program, probe, floor, seeder]) {
  if (!fs.existsSync(file))
    fail(`${file} is missing: build first (cmake --build ${build})`);
}
const cache = fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8");
if (/^QUILLET_AUTOMATION:BOOL=ON$/m.test(cache)) {
  fail(
    `${build} is an end-to-end build (QUILLET_AUTOMATION=ON); measure a normal build`,
  );
}

function fail(message) {
  console.error(`startup bench: ${message}`);
  process.exit(1);
}

const work = scratchFolder("quillet-startup-");
process.on("SIGINT", () => process.exit(130));

let runCount = 0;
// Fresh XDG folders for one start of `subject` (the cache folder its own when warm); the
// stored conversation is written before it when asked.
function userFolders(subject) {
  const home = path.join(work, `run-${++runCount}`);
  const folders = {
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: warmCache
      ? path.join(work, `cache-${subject.key}`)
      : path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  };
  const storedMessages = subject.storedMessages;
  for (const folder of Object.values(folders))
    fs.mkdirSync(folder, { recursive: true });
  if (storedMessages > 0) {
    const database = path.join(
      folders.XDG_DATA_HOME,
      "com.morvant.quillet/store.sqlite3",
    );
    const seeded = spawnSync(seeder, [database, String(storedMessages)], {
      encoding: "utf8",
    });
    if (seeded.status !== 0) fail(`seeding failed: ${seeded.stderr}`);
  }
  return folders;
}

function measure(session, subject) {
  const env = {
    ...process.env,
    ...session,
    ...userFolders(subject),
  };
  const result = spawnSync(
    probe,
    ["--settle-ms", String(settleMs), "--", subject.command],
    { env, encoding: "utf8", timeout: 180000 },
  );
  if (result.status !== 0) fail(`${subject.name}: ${result.stderr}`);
  const field = (key) => {
    const match = result.stdout.match(new RegExp(`^${key} (\\d+)$`, "m"));
    return match ? Number(match[1]) : undefined;
  };
  const exec = field("exec-ns");
  const script = field("script-ns");
  return {
    paintMs: (field("paint-ns") - exec) / 1e6,
    scriptMs: script === undefined ? undefined : (script - exec) / 1e6,
    completeMs: (field("complete-ns") - exec) / 1e6,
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

// The compressed size of what the program carries: the interface's four files as embedded
// (Brotli), and the install directory, stripped, as an update package (gzip-compressed tar).
function bundleSizes() {
  const dist = path.join(build, "src/ui_bundle/dist");
  const compressed = path.join(build, "src/ui_bundle/generated/compressed");
  const files = fs
    .readdirSync(dist, { recursive: true })
    .filter((name) => fs.statSync(path.join(dist, name)).isFile())
    .sort();
  const rows = files.map((name, index) => ({
    name,
    raw: fs.statSync(path.join(dist, name)).size,
    brotli: fs.statSync(path.join(compressed, `${index}.br`)).size,
  }));
  const installDir = path.join(work, "install/quillet");
  const installed = spawnSync(
    "cmake",
    ["--install", build, "--prefix", installDir, "--strip"],
    { encoding: "utf8" },
  );
  if (installed.status !== 0)
    fail(`cmake --install failed: ${installed.stderr}`);
  const tar = spawnSync(
    "sh",
    [
      "-c",
      'tar --sort=name --owner=0 --group=0 -C "$1" -cf - quillet | gzip -9n | wc -c',
      "sh",
      path.dirname(installDir),
    ],
    { encoding: "utf8" },
  );
  return {
    rows,
    packageBytes: Number(tar.stdout.trim()),
    programBytes: fs.statSync(program).size,
  };
}

const subjects = [
  { key: "floor", name: "floor", command: floor, storedMessages: 0 },
  { key: "empty", name: "quillet", command: program, storedMessages: 0 },
  {
    key: "stored",
    name: `quillet, ${messages} messages`,
    command: program,
    storedMessages: messages,
  },
];

const session = await startDesktopSession(work);
const loadBefore = os.loadavg();
console.log(
  `machine: ${os.cpus().length} cores, load average ${loadBefore.map((l) => l.toFixed(1)).join(" ")}; ${options.cache} cache folders`,
);
console.log(
  `warming up (one start of each, not counted), then ${rounds} rounds...`,
);
for (const subject of subjects) measure(session, subject);
const samples = new Map(subjects.map((subject) => [subject.name, []]));
for (let round = 0; round < rounds; round++) {
  // Rotating the order spreads any drift in the machine's load over all three.
  for (let i = 0; i < subjects.length; i++) {
    const subject = subjects[(round + i) % subjects.length];
    const sample = measure(session, subject);
    samples.get(subject.name).push(sample);
    console.log(
      `  round ${round + 1}, ${subject.name}: first paint ${fixed(sample.paintMs)} ms, RSS ${fixed(sample.rssMb)} MB`,
    );
  }
}

const summary = new Map();
for (const [name, list] of samples) {
  const pick = (key) =>
    list[0][key] === undefined ? undefined : median(list.map((s) => s[key]));
  summary.set(name, {
    paintMs: pick("paintMs"),
    scriptMs: pick("scriptMs"),
    completeMs: pick("completeMs"),
    rssMb: pick("rssMb"),
    pssMb: pick("pssMb"),
    processes: pick("processes"),
    paints: list.map((s) => Math.round(s.paintMs)),
  });
}

console.log(
  `\nmedians of ${rounds} rounds (settle ${settleMs} ms after the first paint):\n`,
);
console.log(
  "| subject | first paint ms | floor's script ms | 90% painted ms | tree RSS MB | tree PSS MB | processes | first paints, each round |",
);
console.log("|---|---:|---:|---:|---:|---:|---:|---|");
for (const [name, s] of summary) {
  console.log(
    `| ${name} | ${fixed(s.paintMs)} | ${fixed(s.scriptMs)} | ${fixed(s.completeMs)} | ${fixed(s.rssMb)} | ${fixed(s.pssMb)} | ${s.processes} | ${s.paints.join(", ")} |`,
  );
}

const base = summary.get("floor");
console.log("\nagainst the floor:\n");
console.log(
  "| subject | first paint ÷ floor's paint | first paint ÷ floor's script | RSS − floor | target |",
);
console.log("|---|---:|---:|---:|---|");
for (const [index, name] of [...summary.keys()].entries()) {
  if (index === 0) continue;
  const s = summary.get(name);
  const target = index === 1 ? "≤ 1.3×, ≤ +60 MB" : "≤ 1.3×, ≤ +150 MB";
  console.log(
    `| ${name} | ${fixed(s.paintMs / base.paintMs, 2)}× | ${fixed(s.paintMs / base.scriptMs, 2)}× | ${fixed(s.rssMb - base.rssMb)} MB | ${target} |`,
  );
}

const sizes = bundleSizes();
console.log("\nbundle:\n");
console.log("| file | bytes | Brotli bytes (embedded) |");
console.log("|---|---:|---:|");
for (const row of sizes.rows)
  console.log(`| ${row.name} | ${row.raw} | ${row.brotli} |`);
const sum = (key) => sizes.rows.reduce((total, row) => total + row[key], 0);
console.log(`| all four | ${sum("raw")} | ${sum("brotli")} |`);
console.log(
  `\nprogram ${sizes.programBytes} bytes; install directory (stripped, as scripts/install-user.sh makes it) as a gzip-compressed tar: ${sizes.packageBytes} bytes`,
);
console.log(
  `load average at the end: ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
// The daemons' pipes would keep Node waiting; exiting runs the clean-up above.
process.exit(0);
