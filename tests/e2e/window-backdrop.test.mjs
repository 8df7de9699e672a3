import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import {
  cursorAt,
  dragPointer,
  eventually,
  windowsOf,
  xdotool,
} from "./lib/desktop.mjs";
import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";
import { clickOn, typeKeys } from "./lib/user-input.mjs";
import {
  contrastRatio,
  greyRange,
  keepScreenshot,
  pixelAt,
  rgb,
  showWallpaper,
  startCompositor,
} from "./lib/screen.mjs";

// Each appearance with the colours of the texts drawn straight on the window's material (the
// default text, the title, the footers) and a locale for its clock.
const appearances = [
  {
    name: "light",
    env: { LANG: "en_US.UTF-8", LC_TIME: "en_GB.UTF-8" },
    texts: ["#141414", "#0a0a0a", "#404040"],
    clock: /^\d\d:\d\d$/,
  },
  {
    name: "dark",
    env: { GTK_THEME: "Adwaita:dark", LANG: "en_US.UTF-8" },
    texts: ["#ffffff", "#a3a3a3"],
    clock: /^\d\d:\d\d\s[AP]M$/,
  },
];

const kBlurBehind = "_KDE_NET_WM_BLUR_BEHIND_REGION";

/** Runs xprop with `args` on the test display; what it printed. */
async function xprop(...args) {
  const { stdout } = await promisify(execFile)("xprop", args.map(String));
  return stdout.trim();
}

const sameColour = (a, b) => a.every((channel, at) => channel === b[at]);

for (const appearance of appearances) {
  describe(`the window in the ${appearance.name} appearance`, () => {
    let quillet;
    let dataDirectory;
    before(async () => {
      // A conversation of its own: the material is read where nothing but the greeting is.
      dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-backdrop-"));
      // The test run's own LC_ALL would outrank what each case sets.
      quillet = await startQuillet({
        env: { LC_ALL: "", XDG_DATA_HOME: dataDirectory, ...appearance.env },
      });
      // The screen is read back pixel by pixel: nothing another test left behind may cover it.
      const [window] = await eventually("the program's window", async () => {
        const found = await windowsOf(quillet.pid, "Quillet");
        return found.length > 0 && found;
      });
      await xdotool("windowactivate", "--sync", window);
    });
    after(async () => {
      await quillet?.stop();
      await rm(dataDirectory, { recursive: true, force: true });
    });

    test("footer times follow LC_TIME, then LANG", async () => {
      const time = await eventually("the greeting's time", () =>
        quillet.session.execute(
          "return document.querySelector('[data-footer=time]')?.textContent;",
        ),
      );
      assert.match(time, appearance.clock);
    });

    /** The tint's colour as the document's style has it. */
    const materialColour = () =>
      quillet.session.execute(
        "return getComputedStyle(document.body, '::before').backgroundColor;",
      );

    test("the material is opaque without a compositor and a readable tint with one that does not blur, as compositing starts and stops", async () => {
      const rect = await quillet.session.windowRect();
      // An empty stretch of the message list: only the material is drawn there.
      const spot = [rect.x + 700, rect.y + 400];
      const name = appearance.name;

      // The window's first frames may still be on their way.
      await quillet.session.executeAsync(
        "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));",
      );
      let hideWallpaper = await showWallpaper("white");
      const opaque = await pixelAt(...spot);
      await hideWallpaper();
      hideWallpaper = await showWallpaper("black");
      await keepScreenshot(`backdrop-${name}-no-compositor`);
      await hideWallpaper();
      assert.deepEqual(await pixelAt(...spot), opaque, "the wallpaper shows");
      for (const text of appearance.texts)
        assert.ok(contrastRatio(opaque, rgb(text)) >= 4.5, text);

      const compositor = await startCompositor();
      try {
        for (const wallpaper of ["black", "white"]) {
          const hideWallpaper = await showWallpaper(wallpaper);
          try {
            const seen = await eventually(
              `the material over a ${wallpaper} wallpaper`,
              async () => {
                const pixel = await pixelAt(...spot);
                return !sameColour(pixel, opaque) && pixel;
              },
            );
            await keepScreenshot(`backdrop-${name}-xcompmgr-${wallpaper}`);
            for (const text of appearance.texts) {
              const ratio = contrastRatio(seen, rgb(text));
              assert.ok(
                ratio >= 4.5,
                `${text} on ${seen} over ${wallpaper}: ${ratio.toFixed(2)}`,
              );
            }
          } finally {
            await hideWallpaper();
          }
        }
        // Maximised, the window has no corners to round and no edges to drag.
        const { session } = quillet;
        const cornerRadius = () =>
          session.execute(
            "return getComputedStyle(document.body, '::before').borderTopLeftRadius;",
          );
        assert.equal(await cornerRadius(), "12px");
        await invokeInDocument(session, "window.toggleMaximize", {});
        await eventually(
          "square corners while maximised",
          async () => (await cornerRadius()) === "0px",
        );
        const filling = await session.windowRect();
        assert.equal(
          await cursorAt(filling.x + filling.width - 2, filling.y + 300),
          "left_ptr",
        );
        await invokeInDocument(session, "window.toggleMaximize", {});
        await eventually(
          "round corners once restored",
          async () => (await cornerRadius()) === "12px",
        );

        // A window manager that blurs behind windows (KWin) announces it on the root window;
        // the program asks for the blur on its own and paints no tint where it is given.
        const [window] = await windowsOf(quillet.pid, "Quillet");
        assert.match(await xprop("-id", window, kBlurBehind), /= ?$/);
        await xprop(
          "-root",
          "-f",
          kBlurBehind,
          "32c",
          "-set",
          kBlurBehind,
          "0",
        );
        await eventually("no tint once the desktop blurs", async () =>
          (await materialColour()).endsWith(", 0)"),
        );
        await xprop("-root", "-remove", kBlurBehind);
        await eventually("the tint once the blur is gone", async () =>
          /0\.\d+\)$/.test(await materialColour()),
        );
      } finally {
        await compositor.stop();
      }
      await eventually("the opaque material once compositing stops", async () =>
        sameColour(await pixelAt(...spot), opaque),
      );
    });

    // GTK_THEME, where a case sets it, outranks the desktop's setting.
    if (!appearance.env.GTK_THEME)
      test("the material follows the desktop's appearance as it changes", async () => {
        // The desktop's own setting, as its appearance panel writes it, on the run's bus.
        const gsettings = (command, ...value) =>
          promisify(execFile)("gsettings", [
            command,
            "org.gnome.desktop.interface",
            "color-scheme",
            ...value,
          ]);
        const initial = await materialColour();
        try {
          await gsettings("set", "prefer-dark");
          const changed = await eventually("the other appearance", async () => {
            const now = await materialColour();
            return now !== initial && now;
          });
          assert.match(changed, /^rgba?\(28, 28, 28/);
        } finally {
          await gsettings("reset");
        }
        await eventually(
          "the first appearance again",
          async () => (await materialColour()) === initial,
        );
      });

    test("the settings dialog blurs all that lies behind it but the title bar", async () => {
      const { session } = quillet;
      const rect = await session.windowRect();
      // Footers, avatars and the status strip are drawn straight on the material.
      const regions = await session.execute(
        `return Object.fromEntries(
           [["time", "[data-footer=time]"], ["total", "[data-total=token]"],
            ["avatar", ".h-14.w-14"], ["title", "header span[data-drag-region]"]]
             .map(([name, selector]) => {
               const box = document.querySelector(selector).getBoundingClientRect();
               return [name, { x: box.x, y: box.y, width: box.width, height: box.height }];
             }));`,
      );
      const contrasts = async () => {
        const seen = {};
        for (const [name, box] of Object.entries(regions)) {
          const [darkest, lightest] = await greyRange({
            ...box,
            x: rect.x + box.x,
            y: rect.y + box.y,
          });
          seen[name] = lightest - darkest;
        }
        return seen;
      };
      const sharp = (range) => range > 100;
      for (const range of Object.values(await contrasts()))
        assert.ok(sharp(range), "drawn sharp while the dialog is closed");

      await clickOn(session, '[aria-label="Settings"]');
      // Sharp text spans well over 100 grey levels; under a 16 px blur it fades to a few tens.
      const blurred = (range) => range < 60;
      const open = await eventually(
        "the footer, the status strip and the avatar blurred",
        async () => {
          const seen = await contrasts();
          return [seen.time, seen.total, seen.avatar].every(blurred) && seen;
        },
      );
      await keepScreenshot(`settings-${appearance.name}`);
      assert.ok(sharp(open.title), `the title stays sharp: ${open.title}`);

      await typeKeys(session, "\uE00C");
      await eventually("the sharp window once the dialog closed", async () =>
        Object.values(await contrasts()).every(sharp),
      );
    });

    test("the edges and corners resize the window, never below 1024 × 768", async () => {
      const { session } = quillet;
      const start = await session.windowRect();
      const sizeOf = async () => session.windowRect();

      // Each edge and corner shows its cursor; a few pixels further in, the document's own.
      const { x, y, width, height } = start;
      const cursors = [
        [x + width - 2, y + 300, "e-resize"],
        [x + width - 2, y + height - 2, "se-resize"],
        [x + 1, y + height / 2, "w-resize"],
        [x + 500, y + 1, "n-resize"],
        [x + 1, y + 1, "nw-resize"],
        [x + width - 12, y + 300, "left_ptr"],
      ];
      for (const [atX, atY, expected] of cursors)
        assert.equal(
          await cursorAt(atX, atY),
          expected,
          `at ${atX - x}, ${atY - y}`,
        );

      // Right edge outwards: only the width grows.
      await dragPointer(
        start.x + start.width - 2,
        start.y + start.height / 2,
        120,
        0,
      );
      const wider = await eventually("the widened window", async () => {
        const rect = await sizeOf();
        return rect.width === start.width + 120 && rect;
      });
      assert.deepEqual(
        [wider.x, wider.y, wider.height],
        [start.x, start.y, start.height],
      );

      // Bottom-left corner: the left edge and the bottom move, the top-right stays.
      await dragPointer(wider.x + 1, wider.y + wider.height - 1, -60, 50);
      const corner = await eventually(
        "the window resized by its corner",
        async () => {
          const rect = await sizeOf();
          return rect.height === wider.height + 50 && rect;
        },
      );
      assert.deepEqual(
        [corner.x, corner.width, corner.y],
        [wider.x - 60, wider.width + 60, wider.y],
      );

      // A press a few pixels further in belongs to the document.
      await dragPointer(corner.x + corner.width - 10, corner.y + 300, 80, 0);
      assert.deepEqual(await sizeOf(), corner);

      // Inwards past the minimum size: it stops at 1024 × 768.
      await dragPointer(
        corner.x + corner.width - 1,
        corner.y + corner.height - 1,
        -600,
        -400,
      );
      await eventually("the window at its minimum size", async () => {
        const rect = await sizeOf();
        return rect.width === 1024 && rect.height === 768;
      });
    });
  });
}
