// The program on a display of twice the usual density (GDK_SCALE=2) on a screen of its own, large
// enough for the window's 2048 × 1536 pixels: the window, its text and every place that takes
// the pointer (title bar, buttons, resize edges) scale together.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  doubleClick,
  dragPointer,
  eventually,
  windowsOf,
  xdotool,
} from "./lib/desktop.mjs";
import { startQuillet, waitForExit } from "./lib/quillet.mjs";
import { keepScreenshot, pixelsOfColour } from "./lib/screen.mjs";
import { geometryOf, startDisplay } from "./lib/x-display.mjs";

const kCloseButton = "#F45F57";

describe("the window at twice the density", () => {
  let screen;
  let quillet;
  let window;
  const testDisplay = process.env.DISPLAY;
  before(async () => {
    screen = await startDisplay(2600, 1800);
    // xdotool and import in this file look at that screen.
    process.env.DISPLAY = screen.display;
    quillet = await startQuillet({
      env: { DISPLAY: screen.display, GDK_SCALE: "2" },
    });
    [window] = await eventually("the program's window", () =>
      windowsOf(quillet.pid, "Quillet").then(
        (found) => found.length > 0 && found,
      ),
    );
  });
  after(async () => {
    await quillet?.stop();
    await screen?.stop();
    process.env.DISPLAY = testDisplay;
  });

  test("lays out 1024 × 768 points on 2048 × 1536 pixels and draws text and all twice as large", async () => {
    const { session } = quillet;
    assert.deepEqual(
      await session.execute(
        "return [devicePixelRatio, innerWidth, innerHeight];",
      ),
      [2, 1024, 768],
    );
    const geometry = await geometryOf(window);
    assert.deepEqual([geometry.width, geometry.height], [2048, 1536]);
    await session.executeAsync(
      "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));",
    );
    const folder = await mkdtemp(path.join(tmpdir(), "quillet-hidpi-shot-"));
    try {
      const picture = path.join(folder, "screen.png");
      await xdotool("mousemove", 0, 0);
      await new Promise((resolve, reject) =>
        execFile("import", ["-window", "root", picture], (error) =>
          error ? reject(error) : resolve(),
        ),
      );
      await keepScreenshot("hidpi", picture);
      // The 12-point close button is 24 pixels across: about 450 of its colour, not 113.
      const shown = await pixelsOfColour(picture, kCloseButton);
      assert.ok(
        shown > 350 && shown < 600,
        `${shown} pixels of the close button`,
      );
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });

  test("the resize edge, the drag region and the buttons take the pointer where they are drawn", async () => {
    const start = await geometryOf(window);
    // The right edge: its 4 points are 8 pixels.
    await dragPointer(
      start.x + start.width - 6,
      start.y + start.height / 2,
      100,
      0,
    );
    const wider = await eventually("the widened window", async () => {
      const now = await geometryOf(window);
      return now.width === start.width + 100 && now;
    });

    // The title bar's middle, 25.6 points (51 pixels) high.
    await dragPointer(wider.x + 800, wider.y + 40, 60, 30);
    const moved = await eventually("the moved window", async () => {
      const now = await geometryOf(window);
      return now.x !== wider.x && now;
    });
    assert.deepEqual([moved.x - wider.x, moved.y - wider.y], [60, 30]);

    // The close button's middle, 14 points from the left and 12.8 from the top: at one pixel a
    // point this would be outside it.
    await xdotool("mousemove", "--sync", moved.x + 28, moved.y + 26);
    await xdotool("click", 1);
    assert.equal(await waitForExit(quillet.pid), true);
  });
});
