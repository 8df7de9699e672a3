import assert from "node:assert/strict";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { eventually } from "./lib/desktop.mjs";
import {
  childProcesses,
  invokeInDocument,
  processRunning,
  quilletBinary,
  startQuillet,
  waitForExit,
} from "./lib/quillet.mjs";

// The arguments of process `pid`, without the program path.
function argumentsOf(pid) {
  return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(1, -1);
}

// Running instances of the program under test whose arguments include `marker`.
function programsWith(marker) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((pid) => {
      try {
        return (
          readlinkSync(`/proc/${pid}/exe`) === quilletBinary &&
          argumentsOf(pid).includes(marker)
        );
      } catch {
        return false; // gone meanwhile
      }
    });
}

test("app.restart starts the program again with the same arguments, then exits with 0", async () => {
  // A wrapper that runs the program and notes how it ended; the restarted instance is the
  // program itself, started from the path it resolved at start.
  const directory = await mkdtemp(path.join(tmpdir(), "quillet-restart-"));
  const wrapper = path.join(directory, "quillet-wrapper");
  const status = path.join(directory, "status");
  await writeFile(
    wrapper,
    `#!/bin/sh\n"${quilletBinary}" "$@"\necho $? > "${status}"\n`,
  );
  await chmod(wrapper, 0o755);

  const marker = `--restart-marker-${process.pid}`;
  // --class is an option GTK takes out of argv; the new process must still receive it.
  const quillet = await startQuillet({
    binary: wrapper,
    args: [marker, "--class=QuilletRestart", "two words"],
  });
  const restarted = [];
  try {
    const [original] = childProcesses(quillet.pid);
    const originalArguments = argumentsOf(original);
    assert.deepEqual(originalArguments, [
      marker,
      "--class=QuilletRestart",
      "two words",
    ]);

    // The call is never answered: the process ends first.
    invokeInDocument(quillet.session, "app.restart", {}).catch(() => {});
    const ended = await eventually("the old instance's exit status", () =>
      readFile(status, "utf8").catch(() => null),
    );
    assert.equal(ended.trim(), "0");

    const [instance] = await eventually("the restarted program", () => {
      restarted.push(
        ...programsWith(marker).filter(
          (pid) => pid !== original && !restarted.includes(pid),
        ),
      );
      return restarted.length > 0 && restarted;
    });
    assert.deepEqual(argumentsOf(instance), originalArguments);
    // The old instance gave up its name on the session bus first: the new one keeps running
    // rather than handing over to an instance that is ending.
    await delay(1000);
    assert.equal(processRunning(instance), true, "the restarted program ended");
  } finally {
    // Every instance still running, found or not: a stray one would hold the runner's output.
    await quillet.stop();
    for (const pid of programsWith(marker)) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // ended meanwhile
      }
      // It hands over its last writes first; the next test's program must not find it running.
      await waitForExit(pid, 50);
    }
    await rm(directory, { recursive: true, force: true });
  }
});
