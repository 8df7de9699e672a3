// The program on a Wayland desktop (weston's headless back end): what differs from X11 is that
// the compositor places the window and tells the program nothing of its position, the screen
// is always composited, and this back end has no input devices.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { answerEvents } from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  configure,
  lastEntries,
  send,
  until,
  waitForComposer,
} from "./lib/conversation.mjs";
import { eventually } from "./lib/desktop.mjs";
import { invokeInDocument, startQuillet, waitForExit } from "./lib/quillet.mjs";
import { pixelsOfColour } from "./lib/screen.mjs";
import { clickOn } from "./lib/user-input.mjs";
import { startWeston } from "./lib/weston.mjs";

const kCloseButton = "#F45F57";

/**
 * Waits until weston's output shows the window's close button (the compositor shows a frame
 * the program has committed only at its next repaint); the number of its pixels, the last
 * picture kept as `name`.
 */
function closeButtonShown(weston, name) {
  return eventually("the close button on weston's output", async () => {
    const shot = await weston.screenshot(name);
    try {
      const shown = await pixelsOfColour(shot.picture, kCloseButton);
      return shown > 80 && shown;
    } finally {
      await shot.remove();
    }
  });
}

describe("the program on Wayland", () => {
  let weston;
  let server;
  let dataDirectory;
  let quillet;
  before(async () => {
    weston = await startWeston();
    server = await createMockServer();
    dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-wayland-"));
    quillet = await startQuillet({
      env: { ...weston.env, XDG_DATA_HOME: dataDirectory },
    });
    await waitForComposer(quillet.session);
  });
  after(async () => {
    await quillet?.stop();
    await server?.close();
    await weston?.stop();
    await rm(dataDirectory, { recursive: true, force: true });
  });

  test("starts at 1024 × 768 and draws the interface on a tinted material", async () => {
    const { session } = quillet;
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1024, 768]);
    // Always composited, and no blur GTK could ask for: the translucent tint.
    const material = await session.execute(
      "return getComputedStyle(document.body, '::before').backgroundColor;",
    );
    assert.match(material, /^rgba\(236, 236, 236, 0\.\d+\)$/);
    // The round close button, 12 px across, as the compositor shows it.
    const shown = await closeButtonShown(weston, "wayland-light");
    assert.ok(shown < 160, `${shown} pixels of the close button`);
  });

  test("maximises and restores", async () => {
    const { session } = quillet;
    assert.deepEqual(
      await invokeInDocument(session, "window.toggleMaximize", {}),
      {
        ok: null,
      },
    );
    const maximised = await eventually("the maximised window", async () => {
      const rect = await session.windowRect();
      return rect.width > 1024 && rect.height > 768 && rect;
    });
    // The whole output but weston's panel.
    assert.equal(maximised.width, 1600);
    // weston may drop a restore asked for before the maximised size has been drawn.
    await session.executeAsync(
      "requestAnimationFrame(() => requestAnimationFrame(arguments[0]));",
    );
    await invokeInDocument(session, "window.toggleMaximize", {});
    await eventually("the restored window", async () => {
      const rect = await session.windowRect();
      return rect.width === 1024 && rect.height === 768;
    });
  });

  test("with no pointer held, a move is refused at once and the title bar stays usable", async () => {
    const { session } = quillet;
    // This back end has no seat, so no button the compositor could see held: the host refuses
    // the move instead of handing the compositor a grab it would wait on.
    const answer = await invokeInDocument(session, "window.startDrag", {});
    assert.match(answer.error, /press in progress/);
    // WebDriver's press on the drag region reaches the document; the window stays as it was
    // and goes on answering.
    await clickOn(session, "header span[data-drag-region]");
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1024, 768]);
    assert.deepEqual(await invokeInDocument(session, "window.maximize", {}), {
      ok: null,
    });
    await invokeInDocument(session, "window.toggleMaximize", {});
  });

  test("a send streams its answer", async () => {
    const { session } = quillet;
    await configure(session, { apiKey: "sk-wayland", baseURL: server.baseURL });
    server.enqueue({
      body: answerEvents("Hello from Wayland"),
      writeDelayMs: 20,
    });
    await send(session, "Hi");
    const shown = await until(async () => {
      const { last } = await lastEntries(session, 2);
      return last.at(-1)?.state === "done" ? last : undefined;
    });
    assert.deepEqual(
      shown.map(({ role, text }) => [role, text]),
      [
        ["user", "Hi"],
        ["assistant", "Hello from Wayland"],
      ],
    );
  });

  test("closing the window ends the program", async () => {
    await invokeInDocument(quillet.session, "window.close", {}).catch(() => {
      // The answer may be lost with the process.
    });
    assert.equal(await waitForExit(quillet.pid), true);
  });
});

describe("the program on Wayland in the dark appearance", () => {
  let weston;
  let quillet;
  before(async () => {
    weston = await startWeston();
    quillet = await startQuillet({
      env: { ...weston.env, GTK_THEME: "Adwaita:dark" },
    });
    await waitForComposer(quillet.session);
  });
  after(async () => {
    await quillet?.stop();
    await weston?.stop();
  });

  test("draws on the dark tint", async () => {
    const { session } = quillet;
    const material = await session.execute(
      "return getComputedStyle(document.body, '::before').backgroundColor;",
    );
    assert.match(material, /^rgba\(28, 28, 28, 0\.\d+\)$/);
    await closeButtonShown(weston, "wayland-dark");
  });
});
