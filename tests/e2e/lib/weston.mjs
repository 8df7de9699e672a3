// A Wayland desktop for the program: weston on its headless back end, drawing with pixman into
// memory. It has outputs but no input devices (no seat), and allows its screenshot client.
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { setTimeout as delay } from "node:timers/promises";

import { keepScreenshot } from "./screen.mjs";

const run = promisify(execFile);

/**
 * Starts weston with an output of `width` × `height` at `scale`; resolves once its socket is
 * there, to the environment a client needs (`env`), a screenshot function and `stop`.
 */
export async function startWeston({
  width = 1600,
  height = 1000,
  scale = 1,
} = {}) {
  const runtime = process.env.XDG_RUNTIME_DIR;
  if (!runtime) throw new Error("weston needs XDG_RUNTIME_DIR");
  const socket = `quillet-wayland-${process.pid}`;
  const weston = spawn(
    "weston",
    [
      "--backend=headless-backend.so",
      "--use-pixman",
      `--socket=${socket}`,
      `--width=${width}`,
      `--height=${height}`,
      `--scale=${scale}`,
      // Lets weston-screenshooter take pictures.
      "--debug",
      "--idle-time=0",
    ],
    { stdio: "ignore", env: { ...process.env, DISPLAY: "" } },
  );
  for (let attempt = 0; !existsSync(path.join(runtime, socket)); attempt++) {
    if (weston.exitCode !== null)
      throw new Error(`weston exited with ${weston.exitCode}`);
    if (attempt === 100) {
      weston.kill();
      throw new Error("timed out waiting for weston's socket");
    }
    await delay(100);
  }
  // Everything the program starts speaks Wayland and finds no X display to fall back on.
  const env = { GDK_BACKEND: "wayland", WAYLAND_DISPLAY: socket, DISPLAY: "" };
  return {
    env,
    /** Takes a picture of weston's output; resolves to its path in a folder of its own. */
    async screenshot(name) {
      const folder = await mkdtemp(path.join(tmpdir(), "quillet-weston-shot-"));
      await run("weston-screenshooter", [], {
        cwd: folder,
        env: { ...process.env, ...env },
      });
      const [file] = await readdir(folder);
      const picture = path.join(folder, file);
      await keepScreenshot(name, picture);
      return {
        picture,
        remove: () => rm(folder, { recursive: true, force: true }),
      };
    },
    async stop() {
      const ended = new Promise((resolve) => weston.once("exit", resolve));
      weston.kill();
      await ended;
    },
  };
}
