// Builds the interface once, then runs the view tests against the build in headless Chromium.
import { spawnSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const dist = await mkdtemp(path.join(tmpdir(), "quillet-views-dist-"));
const run = (command, args, env = {}) =>
  spawnSync(command, args, {
    stdio: "inherit",
    env: { ...process.env, ...env },
  }).status;

try {
  const build = () =>
    run("npx", [
      "vite",
      "build",
      "--config",
      "ui/vite.config.ts",
      "--outDir",
      dist,
      "--emptyOutDir",
      "--logLevel",
      "warn",
    ]);
  // Another build of the same project (someone's working tree) holds Vite's lock for a while.
  let built = 1;
  for (let attempt = 0; attempt < 12 && built !== 0; attempt++) {
    if (attempt) await new Promise((resolve) => setTimeout(resolve, 5000));
    built = build();
  }
  if (built !== 0) process.exit(built ?? 1);
  const files = process.argv.slice(2);
  const status = run(
    process.execPath,
    [
      "--test",
      "--test-concurrency=1",
      ...(files.length ? files : ["tests/views/"]),
    ],
    { QUILLET_VIEWS_DIST: dist },
  );
  process.exitCode = status ?? 1;
} finally {
  await rm(dist, { recursive: true, force: true });
}
