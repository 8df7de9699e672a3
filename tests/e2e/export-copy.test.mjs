// Copying answers and code blocks to the desktop's clipboard, and exporting the conversation to
// a file the user picks in the save dialog, in the real program against the mock service.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { createMockServer } from "../../tools/mock-openai/server.js";
import { clipboardText } from "./lib/clipboard.mjs";
import {
  configure,
  lastEntries,
  reload,
  send,
  startOnData,
  until,
} from "./lib/conversation.mjs";
import { eventually } from "./lib/desktop.mjs";
import {
  dialogsOnceThereAre,
  pressDialogButton,
  saveInFileChooser,
} from "./lib/dialogs.mjs";

const kCode = 'const answer = 42;\nconsole.log("answer", answer);';
const kAnswer = `Here it is:\n\n\`\`\`js\n${kCode}\n\`\`\`\n\nThat **prints** it.`;
const kGreeting = "Hello! How can I assist you?";

/** The local date and time of day an export heading shows for `created`. */
function localDateTime(created) {
  const at = new Date(created);
  const two = (value) => String(value).padStart(2, "0");
  return (
    `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ` +
    `${two(at.getHours())}:${two(at.getMinutes())}`
  );
}

/**
 * Performs real pointer input on the element `selector`: a move to the middle of its visible
 * part (a long answer reaches far beyond the window), then the presses.
 */
async function pointAt(session, selector, buttons = []) {
  const { x, y } = await eventually(selector, () =>
    session.execute(
      `const element = document.querySelector(arguments[0]);
       if (!element) return null;
       const box = element.getBoundingClientRect();
       const top = Math.max(box.top, 0);
       const bottom = Math.min(box.bottom, window.innerHeight);
       if (bottom - top < 4) return null;
       return { x: Math.round(box.left + box.width / 2), y: Math.round((top + bottom) / 2) };`,
      [selector],
    ),
  );
  const presses = buttons.flatMap((button) => [
    { type: "pointerDown", button },
    { type: "pointerUp", button },
  ]);
  await session.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: "viewport", x, y }, ...presses],
    },
  ]);
}

const kPrimary = 0;
const kSecondary = 2;

/** Right-clicks `target`, then chooses `label` in the menu that opened. */
async function chooseFromMenu(session, target, label) {
  const openItems = () =>
    session.execute(
      `const menu = document.querySelector('[data-context-menu][data-open="true"]');
       return menu && [...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent);`,
    );
  // A list still scrolling to its end after a load can move the target from under the click.
  const items = await until(
    async () => {
      await pointAt(session, target, [kSecondary]);
      return until(openItems, { attempts: 10 }).catch(() => null);
    },
    { attempts: 10 },
  );
  assert.ok(items.includes(label), `${label} in ${JSON.stringify(items)}`);
  await session.execute(
    `const menu = document.querySelector('[data-context-menu][data-open="true"]');
     [...menu.querySelectorAll('[role="menuitem"]')]
       .find((item) => item.textContent === arguments[0]).click();`,
    [label],
  );
  return items;
}

/** Waits until the clipboard holds `expected`, and returns what it held last. */
async function clipboardOnceItHolds(expected) {
  let held;
  await eventually("the clipboard's text", async () => {
    held = await clipboardText();
    return held === expected;
  }).catch(() => {});
  return held;
}

const entrySelector = (created) => `[data-created="${created}"]`;
const kLastAnswerBox = "[data-created]:last-of-type [data-entry-text]";

describe("copy and export in the program", () => {
  let server;
  let quillet;
  let dataDirectory;
  let exportDirectory;
  let entries;

  before(async () => {
    server = await createMockServer({ answer: kAnswer });
    dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-export-data-"));
    exportDirectory = await mkdtemp(path.join(tmpdir(), "quillet-exported-"));
    quillet = await startOnData(dataDirectory);
    await configure(quillet.session, {
      apiKey: "sk-e2e",
      baseURL: server.baseURL,
    });
    await send(quillet.session, "Show me code");
    entries = await until(async () => {
      const { last } = await lastEntries(quillet.session, 3);
      return last.at(-1)?.state === "done" && last;
    });
  });
  after(async () => {
    await quillet?.stop();
    await server?.close();
    await rm(dataDirectory, { recursive: true, force: true });
    await rm(exportDirectory, { recursive: true, force: true });
  });

  test("Copy follows the bubble's own items and puts the Markdown source on the clipboard", async () => {
    const { session } = quillet;
    const items = await chooseFromMenu(session, kLastAnswerBox, "Copy");
    // The last answer, after its question, can also be regenerated.
    assert.deepEqual(items, [
      "Delete the message",
      "Delete everything below",
      "Copy",
      "Regenerate",
    ]);
    assert.equal(await clipboardOnceItHolds(kAnswer), kAnswer);
  });

  test("a code block's button shows on hover and copies the block's text", async () => {
    const { session } = quillet;
    const button = `${kLastAnswerBox} pre [data-code-copy]`;
    const opacity = () =>
      session.execute(
        "return getComputedStyle(document.querySelector(arguments[0])).opacity;",
        [button],
      );
    // Hover follows the pointer a moment after it moves.
    await pointAt(session, `${kLastAnswerBox} p`);
    await eventually(
      "the copy button to hide",
      async () => (await opacity()) === "0",
    );
    await pointAt(session, `${kLastAnswerBox} pre code`);
    await eventually(
      "the copy button to show",
      async () => (await opacity()) === "1",
    );
    await pointAt(session, button, [kPrimary]);
    assert.equal(await clipboardOnceItHolds(kCode), kCode);
    // The copy put the block's code there, and the list menu kept to itself.
    assert.equal(
      await session.execute(
        "return document.querySelector('[data-context-menu][data-open=\"true\"]');",
      ),
      null,
    );
  });

  test("Export conversation… follows Clear History and writes the conversation where the user picks", async () => {
    const { session, pid } = quillet;
    const file = path.join(exportDirectory, "chat.md");
    const items = await chooseFromMenu(
      session,
      `${entrySelector(entries[1].created)} .h-14`,
      "Export conversation…",
    );
    assert.deepEqual(items, ["Clear History", "Export conversation…"]);
    const [chooser] = await dialogsOnceThereAre(pid, 1);
    assert.equal(chooser.role, "file chooser");
    assert.equal(chooser.name, "Export conversation");
    assert.equal(chooser.modal, true);
    await saveInFileChooser(pid, 0, file);
    await eventually("the exported file", () => existsSync(file));
    const [greeting, question, answer] = entries;
    assert.equal(
      await readFile(file, "utf8"),
      "# Quillet conversation\n\n" +
        `## Assistant · ${localDateTime(greeting.created)}\n\n${kGreeting}\n\n` +
        `## User · ${localDateTime(question.created)}\n\nShow me code\n\n` +
        `## Assistant · ${localDateTime(answer.created)}\n\n${kAnswer}\n`,
    );
    await dialogsOnceThereAre(pid, 0);
  });

  test("a cancelled export writes nothing and changes nothing", async () => {
    const { session, pid } = quillet;
    const before = await readdir(exportDirectory);
    await chooseFromMenu(
      session,
      `${entrySelector(entries[1].created)} .h-14`,
      "Export conversation…",
    );
    await dialogsOnceThereAre(pid, 1);
    await pressDialogButton(pid, 0, "Cancel");
    await dialogsOnceThereAre(pid, 0);
    assert.deepEqual(await readdir(exportDirectory), before);
    assert.deepEqual((await lastEntries(session, 3)).last, entries);
  });

  test("an export into a folder that cannot be written says why, and the program carries on", async () => {
    const { session, pid } = quillet;
    await chooseFromMenu(
      session,
      `${entrySelector(entries[1].created)} .h-14`,
      "Export conversation…",
    );
    await dialogsOnceThereAre(pid, 1);
    // sysfs takes no new files, not even from root, which the tests may run as.
    await saveInFileChooser(pid, 0, "/sys/quillet-conversation.md");
    const [told] = await eventually("the error dialog", async () => {
      const open = await dialogsOnceThereAre(pid, 1);
      return open[0].role === "alert" && open;
    });
    assert.equal(told.name, "Error");
    assert.deepEqual(told.texts, [
      "The conversation was not exported",
      "cannot write in the folder \u201c/sys\u201d: Permission denied",
    ]);
    assert.deepEqual(told.buttons, ["OK"]);
    await pressDialogButton(pid, 0, "OK");
    await dialogsOnceThereAre(pid, 0);
    assert.equal(existsSync("/sys/quillet-conversation.md"), false);
    assert.deepEqual((await lastEntries(session, 3)).last, entries);
  });

  test("a 1 MB answer is copied whole", async () => {
    const { session } = quillet;
    const line =
      "0123456789 abcdefghijklmnopqrstuvwxyz ".repeat(2) + "\u00e4\n";
    const large =
      "```\n" + line.repeat(Math.ceil((1 << 20) / line.length)) + "```";
    const stored = await session.executeAsync(
      `const [content, done] = arguments;
       fetch("/__store__/load").then((response) => response.json()).then((values) => {
         const messages = JSON.parse(values.messages);
         messages.push({ created: messages.at(-1).created + 1, model: "gpt-4",
                         role: "assistant", content, state: "done" });
         return window.__QUILLET__.invoke("store.set",
           { key: "messages", value: JSON.stringify(messages) });
       }).then(() => done(true), (error) => done(String(error)));`,
      [large],
    );
    assert.equal(stored, true);
    await reload(session);
    await chooseFromMenu(session, kLastAnswerBox, "Copy");
    const held = await clipboardOnceItHolds(large);
    assert.equal(held.length, large.length);
    assert.ok(held === large, "the clipboard holds the answer exactly");
    assert.equal((await lastEntries(session, 1)).shown, 4);
  });
});
