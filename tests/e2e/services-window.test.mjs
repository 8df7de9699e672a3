import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";

import {
  dragPointer,
  doubleClick,
  eventually,
  pressKeysIn,
  windowsOf,
} from "./lib/desktop.mjs";
import { dialogsOnceThereAre, pressDialogButton } from "./lib/dialogs.mjs";
import {
  childProcesses,
  invokeInDocument,
  quilletBinary,
  startQuillet,
  waitForExit,
} from "./lib/quillet.mjs";

// Longer than GTK's double-click time (400 ms unless configured otherwise).
const kPastDoubleClickTime = 1000;

const sameRect = (a, b) =>
  ["x", "y", "width", "height"].every((key) => a[key] === b[key]);

/** The document's visibility: "hidden" once the window is minimised. */
const visibilityOf = (session) =>
  session.execute("return document.visibilityState;");

// A title bar as the interface draws one: marked for dragging, with an unmarked button inside,
// and its own double-click handler that toggles maximise. The test's listener on the window
// sees every press the drag handler let through.
const kTitleBar = `
  document.body.insertAdjacentHTML('afterbegin',
    '<div id="bar" data-drag-region style="position:fixed;left:0;top:0;width:600px;height:60px;' +
    'z-index:2147483647;background:#ccc"><span id="title" data-drag-region>Quillet</span>' +
    '<button id="button" style="position:absolute;left:400px;top:10px;width:40px;height:30px">x</button></div>');
  window.pressesLetThrough = [];
  window.addEventListener('mousedown', (event) => window.pressesLetThrough.push(
    [event.target.id, event.button, event.detail, event.defaultPrevented]));
  // As the interface does: no context menu on a secondary press.
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  document.getElementById('bar').addEventListener('dblclick', () =>
    window.__QUILLET__.invoke('window.toggleMaximize', { label: 'main' }));`;

describe("window commands", () => {
  let quillet;
  before(async () => {
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  test("toggleMaximize maximises, then restores; maximize only maximises", async () => {
    const { session } = quillet;
    const initial = await session.windowRect();
    assert.deepEqual(
      await invokeInDocument(session, "window.toggleMaximize", {
        label: "main",
      }),
      {
        ok: null,
      },
    );
    const maximised = await eventually("the maximised window", async () => {
      const rect = await session.windowRect();
      return rect.width > initial.width && rect.height > initial.height && rect;
    });
    assert.equal(maximised.x, 0);
    // Without a label the command applies to the calling window.
    assert.deepEqual(
      await invokeInDocument(session, "window.toggleMaximize", {}),
      { ok: null },
    );
    await eventually("the restored window", async () =>
      sameRect(await session.windowRect(), initial),
    );

    // maximize only ever maximises; toggling then restores.
    for (let time = 0; time < 2; time++) {
      assert.deepEqual(
        await invokeInDocument(session, "window.maximize", { label: "main" }),
        { ok: null },
      );
      await eventually("the maximised window", async () =>
        sameRect(await session.windowRect(), maximised),
      );
    }
    await invokeInDocument(session, "window.toggleMaximize", {});
    await eventually("the restored window", async () =>
      sameRect(await session.windowRect(), initial),
    );
  });

  test("unknown labels and mistyped arguments are rejected and change nothing", async () => {
    const { session } = quillet;
    const before = await session.windowRect();
    const cases = [
      ["window.close", { label: "settings" }, /window not found: settings/],
      ["window.minimize", { label: "" }, /window not found/],
      [
        "window.maximize",
        { label: 7 },
        /`label`.*window\.maximize|window\.maximize.*`label`/,
      ],
      ["window.toggleMaximize", { label: ["main"] }, /`label`/],
      ["window.startDrag", { label: "other" }, /window not found: other/],
    ];
    for (const [name, args, expected] of cases) {
      const answer = await invokeInDocument(session, name, args);
      assert.match(
        answer.error ?? "",
        expected,
        `${name} ${JSON.stringify(args)}`,
      );
    }
    // No press in progress: nothing to move with.
    assert.match(
      (await invokeInDocument(session, "window.startDrag", {})).error,
      /press/,
    );
    assert.ok(sameRect(await session.windowRect(), before));
    assert.equal(await visibilityOf(session), "visible");
  });

  test("a press on a marked element moves the window; one on an unmarked child does not", async () => {
    const { session } = quillet;
    await session.execute(kTitleBar);
    const start = await session.windowRect();

    await dragPointer(start.x + 100, start.y + 30, 150, 80);
    const moved = await eventually("the moved window", async () => {
      const rect = await session.windowRect();
      return rect.x !== start.x && rect;
    });
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [150, 80]);

    // The marked title text moves the window too: the mark is on the element itself.
    const title = await session.execute(
      "const r = document.getElementById('title').getBoundingClientRect(); return [r.x + 5, r.y + 5];",
    );
    await dragPointer(moved.x + title[0], moved.y + title[1], -50, -40);
    const movedAgain = await eventually(
      "the window moved by the title",
      async () => {
        const rect = await session.windowRect();
        return rect.x !== moved.x && rect;
      },
    );
    assert.deepEqual(
      [movedAgain.x - moved.x, movedAgain.y - moved.y],
      [-50, -40],
    );
    assert.deepEqual(
      await session.execute("return window.pressesLetThrough;"),
      [],
    );

    await dragPointer(movedAgain.x + 410, movedAgain.y + 20, 150, 80);
    // The secondary button on the marked bar itself moves nothing either.
    await delay(kPastDoubleClickTime);
    await dragPointer(movedAgain.x + 300, movedAgain.y + 30, 150, 80, 3);
    // Both presses reached the document untouched, and the window stayed where it was.
    assert.deepEqual(
      await session.execute("return window.pressesLetThrough;"),
      [
        ["button", 0, 1, false],
        ["bar", 2, 1, false],
      ],
    );
    assert.ok(sameRect(await session.windowRect(), movedAgain));
  });

  test("a double-click on the title bar toggles maximise once, another restores", async () => {
    const { session } = quillet;
    const start = await session.windowRect();
    await session.execute("window.pressesLetThrough.length = 0;");

    await doubleClick(start.x + 100, start.y + 30);
    await eventually("the maximised window", async () => {
      const rect = await session.windowRect();
      return rect.x === 0 && rect.y === 0 && rect.width > start.width;
    });
    // Only the second press came through, as the second of a click.
    assert.deepEqual(
      await session.execute("return window.pressesLetThrough;"),
      [["bar", 0, 2, false]],
    );

    // Any sooner, and the presses would continue the first double-click as a triple click.
    await delay(kPastDoubleClickTime);
    await doubleClick(100, 30);
    await eventually("the restored window", async () =>
      sameRect(await session.windowRect(), start),
    );
    assert.deepEqual(
      await session.execute("return window.pressesLetThrough;"),
      [
        ["bar", 0, 2, false],
        ["bar", 0, 2, false],
      ],
    );
  });

  test("minimize iconifies the window", async () => {
    const { session } = quillet;
    assert.deepEqual(
      await invokeInDocument(session, "window.minimize", { label: "main" }),
      {
        ok: null,
      },
    );
    await eventually(
      "the hidden document",
      async () => (await visibilityOf(session)) === "hidden",
    );
  });
});

describe("window shortcuts", () => {
  let quillet;
  before(async () => {
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  test("F11 toggles full screen and Ctrl+M minimises", async () => {
    const { session, pid } = quillet;
    const [window] = await windowsOf(pid, "Quillet");
    const initial = await session.windowRect();
    await pressKeysIn(window, "F11");
    await eventually("the full-screen window", async () => {
      const rect = await session.windowRect();
      return rect.x === 0 && rect.y === 0 && rect.width > initial.width;
    });
    await pressKeysIn(window, "F11");
    await eventually("the window out of full screen", async () =>
      sameRect(await session.windowRect(), initial),
    );
    await pressKeysIn(window, "ctrl+m");
    await eventually(
      "the hidden document",
      async () => (await visibilityOf(session)) === "hidden",
    );
  });
});

describe("the About box", () => {
  let quillet;
  before(async () => {
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  test("F1 shows the product name and version, and nothing more", async () => {
    const [window] = await windowsOf(quillet.pid, "Quillet");
    await pressKeysIn(window, "F1");
    const [about] = await dialogsOnceThereAre(quillet.pid, 1);
    assert.equal(about.name, "About Quillet");
    assert.deepEqual(about.texts, ["Quillet", "1.1.3"]);
    await pressDialogButton(quillet.pid, 0, "Close");
    await dialogsOnceThereAre(quillet.pid, 0);
  });
});

describe("ending the application", () => {
  const cases = [
    [
      "window.close",
      (quillet) =>
        invokeInDocument(quillet.session, "window.close", { label: "main" }),
    ],
    [
      "Ctrl+W",
      async (quillet) =>
        pressKeysIn((await windowsOf(quillet.pid, "Quillet"))[0], "ctrl+w"),
    ],
    [
      "Ctrl+Q",
      async (quillet) =>
        pressKeysIn((await windowsOf(quillet.pid, "Quillet"))[0], "ctrl+q"),
    ],
  ];
  for (const [how, act] of cases) {
    test(`${how} ends the process`, async () => {
      const quillet = await startQuillet();
      try {
        await act(quillet).catch(() => {
          // The answer may be lost with the process; the process ending is what counts.
        });
        assert.equal(await waitForExit(quillet.pid), true);
      } finally {
        await quillet.stop();
      }
    });
  }

  // The question's modal grab must not keep the user from quitting: the process ends, with
  // status 0, and the open question answers false.
  const withQuestionOpen = [
    [
      "window.close",
      (quillet) =>
        invokeInDocument(quillet.session, "window.close", { label: "main" }),
    ],
    [
      "Ctrl+Q",
      async (quillet, program, mainWindow) => {
        const [dialog] = (await windowsOf(program, "Quillet")).filter(
          (id) => id !== mainWindow,
        );
        await pressKeysIn(dialog, "ctrl+q");
      },
    ],
  ];
  for (const [how, act] of withQuestionOpen) {
    test(`${how} ends the process with status 0 while a question is open`, async () => {
      const directory = await mkdtemp(path.join(tmpdir(), "quillet-quit-"));
      const wrapper = path.join(directory, "quillet-wrapper");
      const status = path.join(directory, "status");
      await writeFile(
        wrapper,
        `#!/bin/sh\n"${quilletBinary}" "$@"\necho $? > "${status}"\n`,
      );
      await chmod(wrapper, 0o755);
      const quillet = await startQuillet({ binary: wrapper });
      try {
        const [program] = childProcesses(quillet.pid);
        const [mainWindow] = await windowsOf(program, "Quillet");
        invokeInDocument(quillet.session, "dialog.ask", {
          message: "Install the update?",
          okButtonLabel: "Yes",
          cancelButtonLabel: "No",
        }).catch(() => {});
        await dialogsOnceThereAre(program, 1);
        await act(quillet, program, mainWindow).catch(() => {
          // The answer may be lost with the process.
        });
        const ended = await eventually("the exit status", () =>
          readFile(status, "utf8").catch(() => null),
        );
        assert.equal(ended.trim(), "0");
      } finally {
        await quillet.stop();
        await rm(directory, { recursive: true, force: true });
      }
    });
  }
});
