// Starts the real program under WebKitWebDriver for one test and tears it down afterwards.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import path from "node:path";

import { Session } from "./webdriver.mjs";
import { lookAt, reportFailure, trackProgram } from "./failure-report.mjs";

const repo = fileURLToPath(new URL("../../..", import.meta.url));

/** The program under test: QUILLET_BINARY, else build/quillet. */
export const quilletBinary =
  process.env.QUILLET_BINARY ?? path.join(repo, "build", "quillet");

/** A TCP port nobody listens on right now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(base, driver) {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (driver.exitCode !== null)
      throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) return;
    } catch {
      // not listening yet
    }
    await delay(100);
  }
  throw new Error("WebKitWebDriver did not start");
}

/** The ids of the processes `pid` started that are still running. */
export function childProcesses(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8")
      .split(" ")
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/** The ids of every running process below `pid` (its children, theirs, and so on). */
export function descendantProcesses(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The parent id is the second field after the parenthesised command name.
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(
        Number(name),
        Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]),
      );
    } catch {
      // ended while we looked
    }
  }
  const found = [];
  for (let index = -1; index < found.length; index++) {
    const parent = index < 0 ? pid : found[index];
    for (const [child, itsParent] of parents)
      if (itsParent === parent) found.push(child);
  }
  return found;
}

/** Whether process `pid` is still running (a zombie counts as ended). */
export function processRunning(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

/** Waits until process `pid` has ended; false if it still runs after `attempts` tenths of a second. */
export async function waitForExit(pid, attempts = 100) {
  for (let attempt = 0; attempt < attempts; attempt++) {
    if (!processRunning(pid)) return true;
    await delay(100);
  }
  return false;
}

/**
 * Starts WebKitWebDriver and a session on the program; returns the session, the program's
 * process id and a stop function. `env` adds to the program's environment (PATH for
 * stand-in launchers, say); `binary` replaces the program (with a wrapper around it, say).
 */
export async function startQuillet({
  env = {},
  args = [],
  binary = quilletBinary,
} = {}) {
  const port = await freePort();
  const driver = spawn(
    "WebKitWebDriver",
    [`--port=${port}`, "--host=127.0.0.1"],
    {
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  // The driver's output carries the program's: kept for the report of a failed test.
  const program = trackProgram(driver.stdout, driver.stderr);
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(base, driver);
    const session = await Session.create(base, {
      alwaysMatch: { "webkitgtk:browserOptions": { binary, args } },
    });
    program.session = session;
    await waitForDocument(session);
    const [pid] = childProcesses(driver.pid);
    return {
      session,
      pid,
      async stop() {
        program.session = null;
        // The web view's processes write their caches (Mesa's shaders) into the user's cache
        // folder as they end; a caller removes the folders once this returns.
        const webProcesses = pid ? descendantProcesses(pid) : [];
        await session.delete();
        // The driver may not have ended the program yet; killing the driver first would
        // leave it running, holding the test runner's output open.
        if (pid && !(await waitForExit(pid, 50))) process.kill(pid, "SIGTERM");
        for (const helper of webProcesses) await waitForExit(helper, 50);
        driver.kill();
      },
    };
  } catch (error) {
    // Reported at once: a start that fails in a hook fails no single test.
    await lookAt(program);
    program.session = null;
    await reportFailure(`starting the program: ${error.message}`, [program]);
    driver.kill();
    throw error;
  }
}

/** Waits until the interface document has loaded and the bridge is in place. */
export async function waitForDocument(session) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const ready = await session
      .execute(
        "return document.readyState === 'complete' && !!window.__QUILLET__;",
      )
      .catch(() => false);
    if (ready) return;
    await delay(100);
  }
  throw new Error("the interface document did not load");
}

/** Issues a host command from the document; resolves to {ok} or {error}. */
export function invokeInDocument(session, name, args) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__QUILLET__.invoke(name, args).then(
       (ok) => done({ ok: ok === undefined ? null : ok }),
       (error) => done({ error: String(error) }));`,
    [name, args],
  );
}
