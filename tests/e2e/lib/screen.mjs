// What the test display shows, read back as pixels, and the desktop behind the window: its
// wallpaper and whether a compositor runs.
import { execFile, spawn } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { setTimeout as delay } from "node:timers/promises";

const run = promisify(execFile);

/** The colour the screen shows at (x, y), as [red, green, blue] from 0 to 255. */
export async function pixelAt(x, y) {
  const { stdout } = await run("import", [
    "-window",
    "root",
    "-crop",
    `1x1+${Math.round(x)}+${Math.round(y)}`,
    "-depth",
    "8",
    "txt:-",
  ]);
  const hex = /#([0-9A-F]{6})/i.exec(stdout)?.[1];
  if (!hex) throw new Error(`no pixel in ${JSON.stringify(stdout)}`);
  return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
}

const wallpaperScript = fileURLToPath(
  new URL("./wallpaper.py", import.meta.url),
);

/**
 * Shows `colour` (a CSS colour) behind every window, as a desktop's wallpaper window does;
 * resolves once the screen's corner shows it, to a function that takes it away again.
 */
export async function showWallpaper(colour) {
  const wallpaper = spawn(wallpaperScript, [colour], { stdio: "ignore" });
  const expected = await run("convert", [
    "xc:" + colour,
    "-depth",
    "8",
    "txt:-",
  ]).then(({ stdout }) => /#([0-9A-F]{6})/i.exec(stdout)[1].toLowerCase());
  for (let attempt = 0; ; attempt++) {
    const corner = await pixelAt(0, 0);
    if (
      corner.map((c) => c.toString(16).padStart(2, "0")).join("") === expected
    )
      break;
    if (attempt === 100 || wallpaper.exitCode !== null) {
      wallpaper.kill();
      throw new Error(`timed out waiting for the ${colour} wallpaper`);
    }
    await delay(100);
  }
  return async () => {
    const ended = new Promise((resolve) => wallpaper.once("exit", resolve));
    wallpaper.kill();
    await ended;
  };
}

/** Starts xcompmgr, a compositor that shows what lies behind windows without blurring it. */
export async function startCompositor() {
  const compositor = spawn("xcompmgr", [], { stdio: "ignore" });
  await delay(300);
  if (compositor.exitCode !== null)
    throw new Error(`xcompmgr exited with ${compositor.exitCode}`);
  return {
    async stop() {
      const ended = new Promise((resolve) => compositor.once("exit", resolve));
      compositor.kill();
      await ended;
    },
  };
}

/** The WCAG contrast ratio of two sRGB colours given as [red, green, blue]. */
export function contrastRatio(a, b) {
  const luminance = (colour) => {
    const [r, g, b] = colour.map((channel) => {
      const c = channel / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

/** "#rrggbb" as [red, green, blue]. */
export const rgb = (hex) =>
  [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));

/**
 * Keeps a picture of the whole screen (or the picture at `source`) as `name`.png in
 * QUILLET_SCREENSHOTS, when that names a folder: the pictures a person looks at, taken where
 * the tests stand anyway.
 */
export async function keepScreenshot(name, source) {
  const folder = process.env.QUILLET_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  const target = path.join(folder, `${name}.png`);
  if (source) copyFileSync(source, target);
  else await run("import", ["-window", "root", target]);
}

/**
 * The darkest and the lightest grey level (0 to 255) within the screen's rectangle: far apart
 * where sharp text or edges are drawn, close together where all is blurred.
 */
export async function greyRange({ x, y, width, height }) {
  const { stdout } = await run("import", [
    "-window",
    "root",
    "-crop",
    `${Math.round(width)}x${Math.round(height)}+${Math.round(x)}+${Math.round(y)}`,
    "-colorspace",
    "Gray",
    "-format",
    "%[fx:round(255*minima)] %[fx:round(255*maxima)]",
    "info:",
  ]);
  return stdout.trim().split(" ").map(Number);
}

/** How many pixels of the picture at `file` have the colour `hex` ("#rrggbb"), give or take 1 %. */
export async function pixelsOfColour(file, hex) {
  const { stdout } = await run("convert", [
    file,
    "-alpha",
    "off",
    "-fuzz",
    "1%",
    "-fill",
    "black",
    "+opaque",
    hex,
    "-fill",
    "white",
    "-opaque",
    hex,
    "-format",
    "%[fx:round(mean*w*h)]",
    "info:",
  ]);
  return Number(stdout.trim());
}
