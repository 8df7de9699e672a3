// An X server of its own for a test that needs another screen than the shared one: Xvfb with
// openbox, and where its windows are on it.
import { spawn } from "node:child_process";
import { openSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";

import { eventually, xdotool } from "./desktop.mjs";

/** Starts Xvfb with a `width` × `height` screen and openbox on it; resolves to the display. */
export async function startDisplay(width, height) {
  const folder = await mkdtemp(path.join(tmpdir(), "quillet-display-"));
  const displayFile = path.join(folder, "display");
  const server = spawn(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-screen",
      "0",
      `${width}x${height}x24`,
      "-nolisten",
      "tcp",
    ],
    { stdio: ["ignore", "ignore", "ignore", openSync(displayFile, "w")] },
  );
  const number = await eventually("the screen's display number", async () =>
    (await readFile(displayFile, "utf8")).trim(),
  );
  const display = `:${number}`;
  const windowManager = spawn("openbox", [], {
    stdio: "ignore",
    env: { ...process.env, DISPLAY: display },
  });
  await delay(300);
  return {
    display,
    async stop() {
      for (const child of [windowManager, server]) {
        const ended = new Promise((resolve) => child.once("exit", resolve));
        child.kill();
        await ended;
      }
      await rm(folder, { recursive: true, force: true });
    },
  };
}

/** The X window's place and size in the screen's pixels. */
export async function geometryOf(window) {
  const shell = await xdotool("getwindowgeometry", "--shell", window);
  const value = (key) =>
    Number(new RegExp(`^${key}=(\\d+)`, "m").exec(shell)[1]);
  return {
    x: value("X"),
    y: value("Y"),
    width: value("WIDTH"),
    height: value("HEIGHT"),
  };
}
