// Where the memory of the start-up benchmark goes: each process of the trees of its five
// subjects (the bare window, the static floors and the program, with nothing stored and with
// 1,000 stored messages), --settle-ms after the start, split into anonymous, file-backed and
// shared pages, with PSS beside it:
//
//   node bench/startup/memory.mjs [--build DIR] [--automation-build DIR] [--settle-ms N]
//
// The same display, bus, keyring and static floors as bench/startup/run.mjs; one start of
// each, in turn.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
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
    "settle-ms": { type: "string", default: "5000" },
  },
});
const build = path.resolve(options.build);
const automationBuild = path.resolve(options["automation-build"]);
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

function userFolders(messages) {
  const folders = freshUserFolders(work, "run");
  if (messages)
    seedConversation(path.join(build, "bench/seed_conversation"), folders, [
      messages,
    ]);
  return folders;
}

const floor = path.join(build, "bench/startup_floor");
const program = path.join(build, "quillet");
const staticFloor = async (messages) => {
  const folder = fs.mkdtempSync(path.join(work, "static-"));
  await captureFrame({
    automationBinary: path.join(automationBuild, "quillet"),
    env: { ...session, ...userFolders(messages) },
    dist: path.join(build, "src/ui_bundle/dist"),
    folder,
  });
  return folder;
};
const subjects = [
  { name: "bare window", command: [floor] },
  { name: "static floor", command: [floor, await staticFloor(0)] },
  { name: "Quillet", command: [program] },
  {
    name: "static floor, 1000 messages",
    command: [floor, await staticFloor(1000)],
  },
  { name: "Quillet, 1000 messages", command: [program], messages: 1000 },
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
  const folders = userFolders(subject.messages);
  const [command, ...args] = subject.command;
  const child = spawn(command, args, {
    env: { ...process.env, ...session, ...folders },
    stdio: "ignore",
  });
  await new Promise((resolve) => setTimeout(resolve, settleMs));
  for (const pid of tree(child.pid)) {
    let row;
    try {
      const name = fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const figure = (file, key) => megabytes(pid, file, key).toFixed(0);
      row = `| ${subject.name} | ${name} | ${figure("status", "VmRSS")} | ${figure("status", "RssAnon")} | ${figure("status", "RssFile")} | ${figure("status", "RssShmem")} | ${figure("smaps_rollup", "Pss")} |`;
    } catch {
      continue; // a helper that ended while it was read
    }
    console.log(row);
  }
  child.kill();
  await new Promise((resolve) => child.on("exit", resolve));
}
console.log(`\n${run.describe()}`);
process.exit(0);
