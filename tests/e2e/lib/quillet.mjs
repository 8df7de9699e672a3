// Starts the real program under WebKitWebDriver for one test and tears it down afterwards.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import path from "node:path";

import { Session } from "./webdriver.mjs";

const repo = fileURLToPath(new URL("../../..", import.meta.url));

/** The program under test: QUILLET_BINARY, else build/quillet. */
export const quilletBinary = process.env.QUILLET_BINARY ?? path.join(repo, "build", "quillet");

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
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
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

/**
 * Starts WebKitWebDriver and a session on the program; returns the session and a stop
 * function. `env` adds to the program's environment (PATH for stand-in launchers, say).
 */
export async function startQuillet({ env = {}, args = [] } = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(base, driver);
    const session = await Session.create(base, {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: quilletBinary, args } },
    });
    await waitForDocument(session);
    return {
      session,
      async stop() {
        await session.delete();
        driver.kill();
      },
    };
  } catch (error) {
    driver.kill();
    throw error;
  }
}

/** Waits until the interface document has loaded and the bridge is in place. */
export async function waitForDocument(session) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const ready = await session
      .execute("return document.readyState === 'complete' && !!window.__QUILLET__;")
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
