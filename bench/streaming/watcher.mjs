// Runs the screen watcher (screen_watcher.cpp) on the display and collects what it saw.
import { spawn } from "node:child_process";

const rect = ({ x, y, width, height }) =>
  [x, y, width, height].map((value) => Math.round(value)).join(",");

/**
 * Starts watching `window` (screen pixels) with the marker at `marker` and keys typed into
 * `field`. `typeKeys()` starts the typing; `shown(count)` resolves once a look showed a marker
 * count of at least `count` (or after `timeoutMs`); `stop()` ends the watch and resolves to
 * its lines: looks [ns, count], keys [ns], echoes [ns].
 */
export function startWatcher(
  binary,
  env,
  { window, marker, field, keyEveryMs },
) {
  const child = spawn(
    binary,
    [
      "--window",
      rect(window),
      "--marker",
      rect(marker),
      "--composer",
      rect(field),
      "--key-every-ms",
      String(keyEveryMs),
    ],
    { env, stdio: ["pipe", "pipe", "inherit"] },
  );
  const seen = { looks: [], keys: [], echoes: [], misses: 0 };
  let highest = -1;
  let waiting = null;
  let pending = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (text) => {
    pending += text;
    const lines = pending.split("\n");
    pending = lines.pop();
    for (const line of lines) {
      const [kind, ns, value] = line.split(" ");
      const at = BigInt(ns);
      if (kind === "look") {
        const count = Number(value);
        seen.looks.push([at, count]);
        highest = Math.max(highest, count);
      } else if (kind === "key") seen.keys.push(at);
      else if (kind === "echo") seen.echoes.push(at);
      else if (kind === "no-echo") seen.misses += 1;
    }
    if (waiting && highest >= waiting.count) waiting.resolve(true);
  });
  const ended = new Promise((resolve) => child.on("exit", resolve));
  return {
    typeKeys() {
      child.stdin.write("keys\n");
    },
    shown(count, timeoutMs) {
      if (highest >= count) return Promise.resolve(true);
      return new Promise((resolve) => {
        const timer = setTimeout(() => resolve(false), timeoutMs);
        waiting = {
          count,
          resolve: (value) => {
            clearTimeout(timer);
            waiting = null;
            resolve(value);
          },
        };
      });
    },
    async stop() {
      child.stdin.end();
      const code = await ended;
      if (code !== 0) throw new Error(`the screen watcher ended with ${code}`);
      return seen;
    },
  };
}
