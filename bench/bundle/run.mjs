// What the program carries, from a finished build: the interface's four files as compiled into
// the program (Brotli, as embedded), the program as built, and the install directory, stripped,
// as a gzip-compressed tar (the update package's form). Nothing is started, so no display is
// needed; the start-up figures come from bench/startup/run.mjs.
//
//   node bench/bundle/run.mjs [--build DIR]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";

const runFacts = beginRun();
const root = fileURLToPath(new URL("../..", import.meta.url));
const { values: options } = parseArgs({
  options: { build: { type: "string", default: path.join(root, "build") } },
});
const build = path.resolve(options.build);
const dist = path.join(build, "src/ui_bundle/dist");
const compressed = path.join(build, "src/ui_bundle/generated/compressed");
const program = path.join(build, "quillet");

function fail(message) {
  console.error(`bundle bench: ${message}`);
  process.exit(1);
}

for (const needed of [dist, compressed, program]) {
  if (!fs.existsSync(needed))
    fail(`${needed} is missing: build first (cmake --build ${build})`);
}
// The program's size depends on how it was built; the interface's files do not.
const cache = fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8");
const cacheValue = (name) =>
  new RegExp(`^${name}:[A-Z]+=(.*)$`, "m").exec(cache)?.[1] || "";
// An empty build type is the project's default one.
const buildType = cacheValue("CMAKE_BUILD_TYPE") || "RelWithDebInfo";

// The embedding names each file's compressed copy by its place in the sorted list.
const files = fs
  .readdirSync(dist, { recursive: true })
  .filter((name) => fs.statSync(path.join(dist, name)).isFile())
  .sort();
const rows = files.map((name, index) => ({
  name,
  raw: fs.statSync(path.join(dist, name)).size,
  brotli: fs.statSync(path.join(compressed, `${index}.br`)).size,
}));

const installParent = scratchFolder("quillet-bundle-");
const installed = spawnSync(
  "cmake",
  [
    "--install",
    build,
    "--prefix",
    path.join(installParent, "quillet"),
    "--strip",
  ],
  { encoding: "utf8" },
);
if (installed.status !== 0) fail(`cmake --install failed: ${installed.stderr}`);
const tar = spawnSync(
  "sh",
  [
    "-c",
    'tar --sort=name --owner=0 --group=0 -C "$1" -cf - quillet | gzip -9n | wc -c',
    "sh",
    installParent,
  ],
  { encoding: "utf8" },
);
if (tar.status !== 0)
  fail(`packing the install directory failed: ${tar.stderr}`);

const sum = (key) => rows.reduce((total, row) => total + row[key], 0);
console.log("| file | bytes | Brotli bytes (embedded) |");
console.log("|---|---:|---:|");
for (const row of rows)
  console.log(`| ${row.name} | ${row.raw} | ${row.brotli} |`);
console.log(`| all ${rows.length} | ${sum("raw")} | ${sum("brotli")} |`);
console.log(
  `\nprogram ${fs.statSync(program).size} bytes as built (${buildType}, ` +
    `QUILLET_AUTOMATION=${cacheValue("QUILLET_AUTOMATION") || "OFF"}); install directory, stripped, ` +
    `as a gzip-compressed tar: ${Number(tar.stdout.trim())} bytes`,
);
console.log(runFacts.describe());
