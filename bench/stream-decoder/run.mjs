// Bundles the TypeScript benchmark with rolldown (already a dependency of the build) and runs
// it in this Node process.

import { build } from "rolldown";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { beginRun } from "../lib/run-facts.mjs";

const runFacts = beginRun();

const dir = await mkdtemp(join(tmpdir(), "stream-decoder-bench-"));
const file = join(dir, "main.mjs");
try {
  await build({
    input: fileURLToPath(new URL("./main.ts", import.meta.url)),
    platform: "node",
    logLevel: "warn",
    output: { file, format: "esm" },
  });
  await import(pathToFileURL(file).href);
  console.log(runFacts.describe());
} finally {
  await rm(dir, { recursive: true, force: true });
}
