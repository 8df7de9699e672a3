// Where a subject's processor time goes while it streams: the CPU time of every thread of a
// process tree, read from /proc, so that two readings give each thread's share between them.
import { readdirSync, readFileSync } from "node:fs";

import { descendantProcesses } from "../../tests/e2e/lib/quillet.mjs";

const TICKS_PER_SECOND = 100;

/** Every thread of `pid` and the processes below it: "process/thread" → CPU seconds. */
export function threadTimes(pid) {
  const times = new Map();
  for (const process of [pid, ...descendantProcesses(pid)]) {
    let tasks;
    try {
      tasks = readdirSync(`/proc/${process}/task`);
    } catch {
      continue;
    }
    const processName = readFileSync(`/proc/${process}/comm`, "utf8").trim();
    for (const task of tasks) {
      try {
        const stat = readFileSync(`/proc/${process}/task/${task}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const seconds =
          (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
        const key = `${processName} ${process}/${name}`;
        times.set(key, (times.get(key) ?? 0) + seconds);
      } catch {
        // The thread ended while it was read.
      }
    }
  }
  return times;
}

/** The threads that used the most time between two readings, as "name share" lines. */
export function busiestThreads(before, after, wallSeconds, count = 8) {
  return [...after]
    .map(([key, seconds]) => [key, seconds - (before.get(key) ?? 0)])
    .filter(([, seconds]) => seconds > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(
      ([key, seconds]) =>
        `${key} ${(seconds / wallSeconds).toFixed(2)} of a core`,
    );
}
