// What a benchmark's figures were measured on, printed with them so that a table copied into
// bench/RESULTS.md can name its commit, date, machine and load: figures from different
// builds or a busier machine are not comparable, and a table that does not say which it is
// cannot be read later.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import os from "node:os";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));

function git(...args) {
  try {
    return execFileSync("git", ["-C", root, ...args], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  } catch {
    return null;
  }
}

/** The commit checked out, marked when the working tree holds changes beside it. */
function commit() {
  const head = git("rev-parse", "--short=7", "HEAD");
  if (head === null) return "no git checkout";
  const changed = git("status", "--porcelain", "--untracked-files=no");
  return changed ? `${head} with uncommitted changes` : head;
}

/** The processors this process may run on (a run pinned with taskset gets fewer than exist). */
function processors() {
  let usable = os.availableParallelism?.() ?? os.cpus().length;
  try {
    const allowed = execFileSync("nproc", { encoding: "utf8" }).trim();
    usable = Number(allowed) || usable;
  } catch {
    // Without nproc the count Node reports stands.
  }
  const model = os.cpus()[0]?.model.trim() ?? "unknown processor";
  return `${usable} of ${os.cpus().length} cores (${model})`;
}

/** The system's own name for itself ("Debian GNU/Linux 12 (bookworm)"), else the kernel's. */
function system() {
  try {
    const release = readFileSync("/etc/os-release", "utf8");
    const name = /^PRETTY_NAME="?([^"\n]*)"?$/m.exec(release)?.[1];
    if (name) return name;
  } catch {
    // No os-release: the kernel's name and version below.
  }
  return `${os.type()} ${os.release()}`;
}

function loadAverages() {
  return os
    .loadavg()
    .map((value) => value.toFixed(1))
    .join(" ");
}

/**
 * Call at the start of a run; `describe()` at its end gives one line naming the commit, the
 * date, the machine and the load average (1, 5 and 15 minutes) at the start and at the end.
 */
export function beginRun() {
  const started = new Date();
  const facts = {
    commit: commit(),
    date: `${started.toISOString().slice(0, 16).replace("T", " ")} UTC`,
    machine: `${processors()}, ${Math.round(os.totalmem() / 2 ** 30)} GiB, ${system()}`,
    loadAtStart: loadAverages(),
  };
  return {
    ...facts,
    describe: () =>
      `commit ${facts.commit}; ${facts.date}; ${facts.machine}; load average ${facts.loadAtStart} at the start, ${loadAverages()} at the end`,
  };
}
