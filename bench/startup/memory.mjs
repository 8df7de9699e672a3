// Where the memory of the start-up benchmark goes: each process of the floor's tree and of the
// program's (nothing stored, and 1,000 stored messages), --settle-ms after the start, split
// into anonymous, file-backed and shared pages, with PSS beside it:
//
//   node bench/startup/memory.mjs [--build DIR] [--settle-ms N]
//
// The same display, bus and keyring as bench/startup/run.mjs; one start of each, in turn.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { startDesktopSession } from "../lib/desktop-session.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";

const run = beginRun();
const root = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../..",
);
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: path.join(root, "build-release") },
    "settle-ms": { type: "string", default: "5000" },
  },
});
const build = path.resolve(options.build);
const settleMs = Number(options["settle-ms"]);

const work = scratchFolder("quillet-memory-");
const session = await startDesktopSession(work);

const children = (pid) => {
  try {
    return fs
      .readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8")
      .split(" ")
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
};
const tree = (pid) => [pid, ...children(pid).flatMap(tree)];
/** A figure in kB from one of the process's files, in MB. */
const megabytes = (pid, file, key) => {
  const text = fs.readFileSync(`/proc/${pid}/${file}`, "utf8");
  const match = text.match(new RegExp(`^${key}:\\s+(\\d+)`, "m"));
  return match ? Number(match[1]) / 1024 : 0;
};

const subjects = [
  { name: "floor", command: path.join(build, "bench/startup_floor") },
  { name: "quillet", command: path.join(build, "quillet") },
  {
    name: "quillet, 1000 messages",
    command: path.join(build, "quillet"),
    messages: 1000,
  },
];
console.log(
  `load average ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}; MB, ${settleMs} ms after the start\n`,
);
console.log("| subject | process | RSS | anonymous | file | shared | PSS |");
console.log("|---|---|---:|---:|---:|---:|---:|");
for (const subject of subjects) {
  const home = fs.mkdtempSync(path.join(work, "run-"));
  const folders = {
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  };
  if (subject.messages) {
    const database = path.join(
      folders.XDG_DATA_HOME,
      "com.morvant.quillet/store.sqlite3",
    );
    spawnSync(path.join(build, "bench/seed_conversation"), [
      database,
      String(subject.messages),
    ]);
  }
  const child = spawn(subject.command, [], {
    env: { ...process.env, ...session, ...folders },
    stdio: "ignore",
  });
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  for (const pid of tree(child.pid)) {
    const name = fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    const figure = (file, key) => megabytes(pid, file, key).toFixed(0);
    console.log(
      `| ${subject.name} | ${name} | ${figure("status", "VmRSS")} | ${figure("status", "RssAnon")} | ${figure("status", "RssFile")} | ${figure("status", "RssShmem")} | ${figure("smaps_rollup", "Pss")} |`,
    );
  }
  child.kill();
  await new Promise((resolve) => child.on("exit", resolve));
}
console.log(`\n${run.describe()}`);
process.exit(0);
