// Runs the host's per-chunk store benchmark (splice_bench.cpp, built as store_bench) and names
// the commit, date, machine and load its figures were measured on.
//
//   node bench/store/run.mjs [--build DIR] [--chunks 400]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { beginRun } from "../lib/run-facts.mjs";

const runFacts = beginRun();
const root = fileURLToPath(new URL("../..", import.meta.url));
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build") },
    chunks: { type: "string", default: "400" },
  },
});
const binary = path.resolve(options.build, "store_bench");
if (!fs.existsSync(binary)) {
  console.error(
    `store bench: ${binary} is missing: build first (cmake --build ${options.build})`,
  );
  process.exit(1);
}
process.stdout.write(
  execFileSync(binary, [options.chunks], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  }),
);
console.log(runFacts.describe());
