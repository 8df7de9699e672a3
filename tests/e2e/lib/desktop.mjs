// Real input on the test display, through xdotool: window moves, double-clicks and shortcuts
// must arrive as the X server delivers them, not as events WebDriver synthesises inside the
// web view, which no window manager ever sees.
import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { setTimeout as delay } from "node:timers/promises";

const run = promisify(execFile);

/** Runs xdotool with `args` and returns what it printed. */
export async function xdotool(...args) {
  const { stdout } = await run("xdotool", args.map(String));
  return stdout.trim();
}

/** The visible top-level X windows of process `pid` titled `title`. */
export async function windowsOf(pid, title) {
  const found = await xdotool(
    "search",
    "--all",
    "--onlyvisible",
    "--pid",
    pid,
    "--name",
    `^${title}$`,
  ).catch(() => "");
  return found.split("\n").filter(Boolean).map(Number);
}

/**
 * Presses `button` (1 primary, 3 secondary) at (x, y) of the screen, waits `holdMs`, moves by
 * (dx, dy) and releases.
 */
export async function dragPointer(x, y, dx, dy, button = 1, holdMs = 0) {
  await xdotool("mousemove", "--sync", x, y);
  await xdotool("mousedown", button);
  await delay(holdMs);
  // Small steps, as a hand would: the window manager follows motion, not jumps.
  const steps = 10;
  for (let step = 1; step <= steps; step++) {
    await delay(30);
    await xdotool(
      "mousemove",
      x + Math.round((dx * step) / steps),
      y + Math.round((dy * step) / steps),
    );
  }
  await delay(100);
  await xdotool("mouseup", button);
}

/** Double-clicks the primary button at (x, y) of the screen. */
export async function doubleClick(x, y) {
  await xdotool("mousemove", "--sync", x, y);
  await xdotool("click", "--repeat", 2, "--delay", 60, 1);
}

/** Gives X window `id` the input focus, then types `keys` (xdotool key names, e.g. ctrl+m). */
export async function pressKeysIn(id, ...keys) {
  await xdotool("windowactivate", "--sync", id);
  await xdotool("key", "--clearmodifiers", ...keys);
}

/** Polls `probe` until it returns a truthy value; throws with `what` when it never does. */
export async function eventually(what, probe, attempts = 100) {
  for (let attempt = 0; attempt < attempts; attempt++) {
    const value = await probe();
    if (value) return value;
    await delay(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const cursorScript = fileURLToPath(new URL("./cursor.py", import.meta.url));

/** The name of the cursor the pointer shows at (x, y) of the screen, once it has moved there. */
export async function cursorAt(x, y) {
  await xdotool("mousemove", "--sync", x, y);
  // The cursor follows the window's answer to the motion, a moment later.
  await delay(150);
  const { stdout } = await run(cursorScript);
  return stdout.trim();
}
