// The program as a person uses it: everything through the drawn interface (clicks, right-clicks
// and keys), checked against what is drawn and what is kept. One program start per group.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtemp, readdir, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { answerEvents, errorBody } from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  storedSummary,
  until,
  waitForComposer,
  DELIVERY_MS,
  DURABLE_DELAY_MS,
} from "./lib/conversation.mjs";
import {
  doubleClick,
  dragPointer,
  windowsOf,
  xdotool,
} from "./lib/desktop.mjs";
import {
  chooseFromContextMenu,
  clickAt,
  clickInto,
  clickOn,
  composer,
  drawn,
  drawnEntries,
  drawnTotals,
  entriesOnceAnswered,
  openContextMenus,
  pointOnScreen,
  retype,
  rightClickOn,
  sendTyped,
  settle,
  textOf,
  typeKeys,
  typeWithShift,
  Key,
} from "./lib/interface.mjs";
import {
  forgetStoredKey,
  keyFieldFromKeyring,
  keyInKeyring,
} from "./lib/keyring.mjs";
import { startQuillet, waitForExit } from "./lib/quillet.mjs";
import { recordingStandIn } from "./lib/stand-in.mjs";

const kGreeting = "Hello! How can I assist you?";
const kMissingKey = "You have to enter your OpenAI key in Setting dialog.";
const kDefaultBaseURL = "https://api.openai.com/v1";
const kDefaultPrompt = "You are a helpful assistant.";
const kModelNames = [
  "GPT-4 Turbo",
  "GPT-4 Turbo with vision",
  "GPT-4",
  "GPT 3.5 Turbo",
];
const kEntryMenu = ["Delete the message", "Delete everything below", "Copy"];
// Longer than GTK's double-click time, so two double-clicks are not one triple click.
const kPastDoubleClickTime = 1000;

/** Starts the program with its data, configuration and cache under `root`, drawn and ready. */
async function startIn(root, env = {}) {
  const quillet = await startQuillet({
    env: {
      XDG_DATA_HOME: path.join(root, "data"),
      XDG_CONFIG_HOME: path.join(root, "config"),
      XDG_CACHE_HOME: path.join(root, "cache"),
      ...env,
    },
  });
  await waitForComposer(quillet.session);
  return quillet;
}

/** The model menu's rows: name and whether it is marked as the stored model. */
function modelRows(session) {
  return session.execute(
    `return [...document.querySelectorAll('[role="menuitemradio"]')].map((row) =>
       [row.textContent, row.getAttribute('aria-checked') === 'true', getComputedStyle(row).color]);`,
  );
}

const modelListOpen = (session) =>
  session.execute(
    "return document.querySelector('[data-model-menu] + [data-open]').dataset.open === 'true';",
  );

/** What the settings dialog's fields show. */
function settingFields(session) {
  return session.execute(
    `const field = (key) => document.querySelector('[data-setting="' + key + '"]').value;
     return {
       token: field('_token'),
       org: field('_org'),
       baseURL: field('openai_base_url'),
       prompt: field('system_prompt'),
       shiftSends: document.querySelector('[data-setting-card] input[type="checkbox"]').checked,
     };`,
  );
}

const settingsOpen = (session) =>
  session.execute("return !!document.querySelector('[data-modal]');");

/** Clicks the gear and waits for the settings dialog. */
async function openSettings(session) {
  await clickOn(session, "[data-open-settings]");
  await drawn(session, "[data-setting-card]");
}

/** Clicks the temperature icon and waits until its panel is open; returns the slider's text. */
async function openTemperature(session) {
  await clickOn(session, 'button[aria-label="Temperature"]');
  const shown = await until(() =>
    session.execute(
      `const panel = document.querySelector('input[type="range"]')?.closest('[data-open]');
       return panel?.dataset.open === 'true' && panel.querySelector('[data-slider-value]').textContent;`,
    ),
  );
  // The panel fades in; a click during the fade lands where it will stand.
  await settle();
  return shown;
}

/** The last request the service received, its body parsed. */
function lastRequest(server) {
  const request = server.requests.at(-1);
  return { ...request, json: JSON.parse(request.body) };
}

/** The sum of the counts drawn in the entries' footers. */
const footerTokens = (entries) =>
  entries.reduce((sum, entry) => sum + Number(entry.count ?? 0), 0);

const kMarkdownAnswer = [
  "## Release notes",
  "",
  "- first item",
  "- second item with `inline code`",
  "",
  "```js",
  "let x = 1;",
  "```",
  "",
  "| name | count |",
  "|:-----|------:|",
  "| apples | 3 |",
  "",
  "See [the docs](https://example.com/docs?page=1) for **more**.",
].join("\n");

describe("first start and a message", () => {
  let root;
  let server;
  let xdgOpen;
  let quillet;
  let session;
  before(async () => {
    await forgetStoredKey();
    root = await mkdtemp(path.join(tmpdir(), "quillet-everyday-"));
    [server, xdgOpen] = await Promise.all([
      createMockServer(),
      recordingStandIn("xdg-open"),
    ]);
    quillet = await startIn(root, {
      PATH: `${xdgOpen.directory}:${process.env.PATH}`,
    });
    session = quillet.session;
  });
  after(async () => {
    await quillet?.stop();
    await server?.close();
    await xdgOpen?.remove();
    await forgetStoredKey();
    await rm(root, { recursive: true, force: true });
  });

  test('nothing stored: the greeting, "Unknown model", totals 0 and 0.0000000, the slider at 1, empty settings', async () => {
    assert.deepEqual(await drawnEntries(session), [
      {
        role: "assistant",
        state: "done",
        text: kGreeting,
        count: null,
        cost: null,
      },
    ]);
    assert.equal(await textOf(session, "[data-model-menu]"), "Unknown model");
    assert.deepEqual(await drawnTotals(session), {
      token: "0",
      cost: "0.0000000",
    });

    await clickOn(session, "[data-model-menu]");
    await until(() => modelListOpen(session));
    const rows = await modelRows(session);
    assert.deepEqual(
      rows.map(([name, marked]) => [name, marked]),
      kModelNames.map((name) => [name, false]),
    );
    await clickOn(session, "[data-model-menu]");
    await until(async () => !(await modelListOpen(session)));

    assert.equal(await openTemperature(session), "1");
    assert.equal(
      await session.execute(
        "return document.querySelector('input[type=\"range\"]').value;",
      ),
      "1",
    );
    // A press anywhere outside closes the panel.
    await clickOn(session, composer);
    await until(() =>
      session.execute(
        "return document.querySelector('input[type=\"range\"]').closest('[data-open]').dataset.open === 'false';",
      ),
    );

    await openSettings(session);
    assert.deepEqual(await settingFields(session), {
      token: "",
      org: "",
      baseURL: kDefaultBaseURL,
      prompt: kDefaultPrompt,
      shiftSends: false,
    });
    await clickOn(session, "[data-modal-close]");
    await until(async () => !(await settingsOpen(session)));
    // Looking stored nothing: no value, no key.
    await settle();
    const stored = await session.executeAsync(
      `const done = arguments[0];
       fetch("/__store__/load").then((r) => r.json()).then((values) => done(Object.keys(values)));`,
    );
    assert.deepEqual(stored, []);
    assert.equal(await keyInKeyring(), null);
  });

  test("without a key a send shows the missing-key entry, counts the prompt and asks nothing", async () => {
    await sendTyped(session, "Hi");
    const entries = await entriesOnceAnswered(session);
    assert.deepEqual(entries.slice(1), [
      { role: "user", state: "done", text: "Hi", count: "9", cost: "0.000009" },
      {
        role: "assistant",
        state: "error",
        text: kMissingKey,
        count: null,
        cost: null,
      },
    ]);
    assert.deepEqual(await drawnTotals(session), {
      token: "9",
      cost: "0.0000090",
    });
    assert.equal(
      await session.execute(
        `return document.querySelector(arguments[0]).value;`,
        [composer],
      ),
      "",
    );
    assert.equal(server.requests.length, 0);

    // An error entry's menu opens empty, and the list's own menu stays closed.
    await rightClickOn(session, '[data-state="error"] [data-entry-text]');
    await until(async () => (await openContextMenus(session)).length > 0);
    assert.deepEqual(await openContextMenus(session), [[]]);
    await clickOn(session, composer);
    await until(async () => (await openContextMenus(session)).length === 0);
  });

  test('choosing "GPT-4" and typing the key and address into the settings, an answer streams in as Markdown', async () => {
    await clickOn(session, "[data-model-menu]");
    await until(() => modelListOpen(session));
    await clickOn(session, '[role="menuitemradio"]:nth-of-type(3)');
    await until(async () => !(await modelListOpen(session)));
    assert.equal(await textOf(session, "[data-model-menu]"), "GPT-4");
    await clickOn(session, "[data-model-menu]");
    await until(() => modelListOpen(session));
    assert.deepEqual(
      (await modelRows(session)).map(([name, marked, colour]) => [
        name,
        marked,
        marked ? colour : "",
      ]),
      kModelNames.map((name) =>
        name === "GPT-4"
          ? [name, true, "rgb(52, 211, 153)"]
          : [name, false, ""],
      ),
    );
    await clickOn(session, "[data-model-menu]");

    await openSettings(session);
    await clickInto(session, '[data-setting="_token"]');
    await typeKeys(session, "sk-e2e-typed");
    await retype(session, '[data-setting="openai_base_url"]', server.baseURL);
    await clickOn(session, "[data-modal-close]");
    await until(async () => !(await settingsOpen(session)));

    server.enqueue({
      body: answerEvents(kMarkdownAnswer, { model: "gpt-4" }),
      writeDelayMs: 40,
    });
    const before = await drawnTotals(session);
    await sendTyped(session, "Show me Markdown");
    // While it streams, the answer is drawn as far as it has come.
    const partial = await until(async () => {
      const last = (await drawnEntries(session)).at(-1);
      return last.state === "chunk" && last.text.length > 0 && last;
    });
    assert.ok(kMarkdownAnswer.length > partial.text.length);
    const entries = await entriesOnceAnswered(session);
    assert.equal(entries.at(-1).state, "done");

    const tree = await session.execute(
      `const box = document.querySelector('[data-created]:last-child [data-entry-text]');
       const texts = (selector) => [...box.querySelectorAll(selector)].map((e) => e.textContent);
       return {
         headings: texts('h2'),
         items: texts('ul > li'),
         inlineCode: texts('li code'),
         code: [...box.querySelectorAll('pre')].map((pre) =>
           [pre.classList.contains('whitespace-pre-wrap'), pre.querySelector('code').className, pre.textContent]),
         header: texts('thead th'),
         cells: [...box.querySelectorAll('tbody td')].map((td) => [td.textContent, td.style.textAlign]),
         links: [...box.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.target]),
         strong: texts('strong'),
       };`,
    );
    assert.deepEqual(tree, {
      headings: ["Release notes"],
      items: ["first item", "second item with inline code"],
      inlineCode: ["inline code"],
      code: [[true, "language-js", "let x = 1;\n"]],
      header: ["name", "count"],
      cells: [
        ["apples", "left"],
        ["3", "right"],
      ],
      links: [["the docs", "https://example.com/docs?page=1", "_blank"]],
      strong: ["more"],
    });

    const { json, headers } = lastRequest(server);
    assert.equal(headers.authorization, "Bearer sk-e2e-typed");
    assert.equal(json.model, "gpt-4");
    assert.equal(json.max_tokens, 4096);
    assert.equal(json.temperature, null);
    assert.deepEqual(json.messages, [
      { role: "system", content: kDefaultPrompt },
      { role: "assistant", content: kGreeting },
      { role: "user", content: "Hi" },
      { role: "assistant", content: "" },
      { role: "user", content: "Show me Markdown" },
      { role: "assistant", content: "" },
    ]);

    // The totals are every count the footers show, prompt and answer alike.
    const totals = await until(async () => {
      const read = await drawnTotals(session);
      return read.token === String(footerTokens(entries)) && read;
    });
    assert.ok(Number(totals.cost) > Number(before.cost));
    assert.match(totals.cost, /^0\.\d{7}$/);
  });

  test("a link in an answer opens in the default browser, and the window stays", async () => {
    const launched = (await xdgOpen.launches()).length;
    await clickOn(session, "[data-created]:last-child [data-entry-text] a");
    const launches = await until(async () => {
      const all = await xdgOpen.launches();
      return all.length > launched && all;
    });
    assert.deepEqual(launches.slice(launched), [
      ["https://example.com/docs?page=1"],
    ]);
    assert.equal(await session.url(), "quillet://localhost/index.html");
  });

  test("a refused key (401) turns the answer into an error entry with the service's message", async () => {
    const requests = server.requests.length;
    server.enqueue({
      status: 401,
      headers: { "content-type": "application/json; charset=utf-8" },
      body: errorBody("Incorrect API key provided: sk-e2e-typed."),
    });
    await sendTyped(session, "Again");
    const entries = await entriesOnceAnswered(session);
    assert.deepEqual(entries.at(-1), {
      role: "assistant",
      state: "error",
      text: "401 Incorrect API key provided: sk-e2e-typed.",
      count: null,
      cost: null,
    });
    // Not tried again, and only the prompt counted.
    assert.equal(server.requests.length, requests + 1);
    await until(
      async () =>
        (await drawnTotals(session)).token === String(footerTokens(entries)),
    );
  });

  test("the right-click menus delete one message, everything below, and clear the history; the totals stay", async () => {
    const texts = async () =>
      (await drawnEntries(session)).map((entry) => entry.text);
    const markdownAnswer = (await texts()).at(-3);
    assert.deepEqual(await texts(), [
      kGreeting,
      "Hi",
      kMissingKey,
      "Show me Markdown",
      markdownAnswer,
      "Again",
      "401 Incorrect API key provided: sk-e2e-typed.",
    ]);
    const totals = await drawnTotals(session);

    await chooseFromContextMenu(
      session,
      "[data-created]:nth-child(4) [data-entry-text]",
      kEntryMenu,
      "Delete the message",
    );
    await until(async () => (await texts()).length === 6);
    assert.deepEqual(await texts(), [
      kGreeting,
      "Hi",
      kMissingKey,
      markdownAnswer,
      "Again",
      "401 Incorrect API key provided: sk-e2e-typed.",
    ]);

    await chooseFromContextMenu(
      session,
      "[data-created]:nth-child(5) [data-entry-text]",
      kEntryMenu,
      "Delete everything below",
    );
    await until(async () => (await texts()).length === 4);
    assert.deepEqual(await texts(), [
      kGreeting,
      "Hi",
      kMissingKey,
      markdownAnswer,
    ]);

    // Outside the content boxes (a footer here) the list's own menu opens.
    await chooseFromContextMenu(
      session,
      '[data-created]:nth-child(2) [data-footer="token"]',
      ["Clear History", "Export conversation…"],
      "Clear History",
    );
    await until(async () => (await texts()).length === 1);
    assert.deepEqual(await texts(), [kGreeting]);
    assert.deepEqual(await drawnTotals(session), totals);

    const stored = await until(
      async () => {
        const summary = await storedSummary(session);
        return summary.count === 1 && summary;
      },
      { what: "the cleared conversation in the store" },
    );
    assert.equal(stored.last[0].content, kGreeting);
    assert.equal(JSON.parse(stored.stats).token, Number(totals.token));
  });

  test("by keyboard: Tab reaches only what is shown, Escape closes each menu and panel, the settings dialog holds the focus", async () => {
    const openOnes = () =>
      session.execute(
        "return document.querySelectorAll('[data-open=\"true\"]').length;",
      );
    /** Presses X keys (xdotool's names) and waits for the document to follow. */
    const press = async (...keys) => {
      for (const key of keys) await xdotool("key", "--clearmodifiers", key);
      await settle();
    };
    // Every menu and panel opened once, so all are drawn; Escape closes each.
    for (const open of [
      () => rightClickOn(session, "[data-entry-text]"),
      () => clickOn(session, "[data-model-menu]"),
      () => openTemperature(session),
    ]) {
      await open();
      await until(async () => (await openOnes()) === 1);
      await press("Escape");
      assert.equal(await openOnes(), 0);
    }

    // The whole ring from the composer, each stop drawn inside the window.
    const focused = () =>
      session.execute(
        `const at = document.activeElement;
         // The switch's check box is seen through its label.
         const seen = at.matches('input[type="checkbox"]') ? at.closest("label") : at;
         const box = seen.getBoundingClientRect();
         const shown = box.width > 0 && box.left >= 0 && box.top >= 0 &&
           box.right <= innerWidth && box.bottom <= innerHeight &&
           getComputedStyle(at).visibility !== "hidden" && !at.closest("[inert]");
         return [at.getAttribute("aria-label") ?? at.getAttribute("placeholder") ??
           at.textContent.trim(), shown];`,
      );
    await clickInto(session, composer);
    const ring = [];
    for (let stop = 0; stop < 7; stop++) {
      await press("Tab");
      ring.push(await focused());
    }
    assert.deepEqual(ring, [
      ["Close", true],
      ["Minimize", true],
      ["Maximize", true],
      ["GPT-4", true],
      ["Temperature", true],
      ["Settings", true],
      ["Enter message here...", true],
    ]);

    // The gear by keyboard: the dialog takes the focus and keeps it; Escape gives it back.
    await press("shift+Tab", "Return");
    assert.equal(await settingsOpen(session), true);
    assert.deepEqual(await focused(), ["Settings", true]); // the dialog itself
    await press("shift+Tab");
    assert.deepEqual(await focused(), ["Shift + Enter to send", true]);
    await press("Tab");
    assert.deepEqual(await focused(), ["Close, ESC", true]);
    await press("Escape");
    assert.equal(await settingsOpen(session), false);
    assert.deepEqual(await focused(), ["Settings", true]);

    // The model list by keyboard: the focus on the stored model's row, and back on Escape.
    const onRow = () =>
      session.execute(
        "return document.activeElement.matches('[role=\"menuitemradio\"]');",
      );
    await press("shift+Tab", "shift+Tab", "Return");
    assert.deepEqual([await focused(), await onRow()], [["GPT-4", true], true]);
    await press("Escape");
    assert.equal(await openOnes(), 0);
    assert.deepEqual(
      [await focused(), await onRow()],
      [["GPT-4", true], false],
    );
    // Nothing of this changed the conversation or the model.
    assert.equal((await drawnEntries(session)).length, 1);
    assert.equal(await textOf(session, "[data-model-menu]"), "GPT-4");
  });
});

/** Every file under `directory` whose bytes contain `text`, and every file looked at. */
async function filesHolding(directory, text) {
  const names = await readdir(directory, { recursive: true });
  const looked = [];
  const holding = [];
  for (const name of names) {
    const file = path.join(directory, name);
    const info = await stat(file).catch(() => null);
    if (!info?.isFile()) continue;
    looked.push(name);
    if ((await readFile(file)).includes(text)) holding.push(name);
  }
  return { looked, holding };
}

describe("across a restart", () => {
  let root;
  let server;
  let quillet;
  const key = `sk-e2e-kept-${randomBytes(8).toString("hex")}`;
  before(async () => {
    await forgetStoredKey();
    root = await mkdtemp(path.join(tmpdir(), "quillet-everyday-"));
    server = await createMockServer();
  });
  after(async () => {
    await quillet?.stop();
    await server?.close();
    await forgetStoredKey();
    await rm(root, { recursive: true, force: true });
  });

  test("what was typed into the settings, the model and the temperature are kept; the key only in the keyring", async () => {
    quillet = await startIn(root);
    let { session } = quillet;
    await openSettings(session);
    await clickInto(session, '[data-setting="_token"]');
    await typeKeys(session, key);
    await clickInto(session, '[data-setting="_org"]');
    await typeKeys(session, "org-e2e");
    await retype(session, '[data-setting="openai_base_url"]', server.baseURL);
    await retype(session, '[data-setting="system_prompt"]', "Answer in haiku.");
    await clickOn(session, "[data-switch-track]");
    await until(async () => (await settingFields(session)).shiftSends);
    await typeKeys(session, Key.escape);
    await until(async () => !(await settingsOpen(session)));

    await clickOn(session, "[data-model-menu]");
    await until(() => modelListOpen(session));
    await clickOn(session, '[role="menuitemradio"]:nth-of-type(4)');
    await until(async () => !(await modelListOpen(session)));

    // A click a quarter of the way along the slider's track.
    await openTemperature(session);
    const width = await session.execute(
      "return document.querySelector('input[type=\"range\"]').getBoundingClientRect().width;",
    );
    await clickAt(session, 'input[type="range"]', -width / 4, 0);
    const temperature = await until(async () => {
      const shown = await textOf(session, "[data-slider-value]");
      return shown !== "1" && shown;
    });
    assert.ok(Number(temperature) > 0.3 && Number(temperature) < 0.7);

    // With the switch on, Enter breaks the line and Shift+Enter sends.
    await clickInto(session, composer);
    await typeKeys(session, `Line one${Key.enter}Line two`);
    assert.equal(
      await session.execute(
        "return document.querySelector(arguments[0]).value;",
        [composer],
      ),
      "Line one\nLine two",
    );
    server.enqueue({ body: answerEvents("Kept, all of it.") });
    await typeWithShift(session, Key.enter);
    const sent = await entriesOnceAnswered(session);
    assert.deepEqual(
      sent.slice(-2).map(({ text, state }) => [text, state]),
      [
        ["Line one\nLine two", "done"],
        ["Kept, all of it.", "done"],
      ],
    );
    const { json, headers } = lastRequest(server);
    assert.equal(headers.authorization, `Bearer ${key}`);
    assert.equal(headers["openai-organization"], "org-e2e");
    assert.equal(json.model, "gpt-3.5-turbo");
    assert.equal(json.temperature, Number(temperature));
    assert.deepEqual(json.messages[0], {
      role: "system",
      content: "Answer in haiku.",
    });

    assert.equal(await keyInKeyring(), key);
    await new Promise((resolve) =>
      setTimeout(resolve, DURABLE_DELAY_MS + DELIVERY_MS),
    );
    // The store, its write-ahead log and the web view's own files alike.
    const whileRunning = await filesHolding(root, key);
    assert.ok(
      whileRunning.looked.some((name) => name.endsWith("store.sqlite3")),
      whileRunning.looked.join(", "),
    );
    assert.deepEqual(whileRunning.holding, []);
    await quillet.stop();

    quillet = await startIn(root);
    session = quillet.session;
    await openSettings(session);
    await keyFieldFromKeyring(session);
    assert.deepEqual(await settingFields(session), {
      token: key,
      org: "org-e2e",
      baseURL: server.baseURL,
      prompt: "Answer in haiku.",
      shiftSends: true,
    });
    await typeKeys(session, Key.escape);
    await until(async () => !(await settingsOpen(session)));
    assert.equal(await textOf(session, "[data-model-menu]"), "GPT 3.5 Turbo");
    assert.equal(await openTemperature(session), temperature);
    assert.deepEqual(
      (await drawnEntries(session)).slice(-2).map(({ text }) => text),
      ["Line one\nLine two", "Kept, all of it."],
    );
    assert.deepEqual((await filesHolding(root, key)).holding, []);
  });
});

/** Whether the window fills the screen's width, as a maximised one does here. */
const isMaximised = (rect) => rect.x === 0 && rect.y === 0 && rect.width > 1024;

/** The visibility of the three window buttons' glyphs. */
const glyphVisibility = (session) =>
  session.execute(
    `return [...document.querySelectorAll('header button[aria-label] > span')].map(
       (glyph) => getComputedStyle(glyph).visibility);`,
  );

describe("the window", () => {
  let root;
  let quillet;
  before(async () => {
    root = await mkdtemp(path.join(tmpdir(), "quillet-everyday-"));
    quillet = await startIn(root);
  });
  after(async () => {
    await quillet?.stop();
    await rm(root, { recursive: true, force: true });
  });

  test("the title bar shows the buttons' glyphs on hover, and moves and maximises the window while the settings are open", async () => {
    const { session } = quillet;
    const [x, y] = await pointOnScreen(
      session,
      'header button[aria-label="Minimize"]',
    );
    await xdotool("mousemove", "--sync", x, y);
    await until(async () =>
      (await glyphVisibility(session)).every((value) => value === "visible"),
    );
    const [listX, listY] = await pointOnScreen(session, "[data-chat-box]");
    await xdotool("mousemove", "--sync", listX, listY);
    await until(async () =>
      (await glyphVisibility(session)).every((value) => value === "hidden"),
    );

    await openSettings(session);
    const start = await session.windowRect();
    // The bar between the buttons and the title.
    const [barX, barY] = await pointOnScreen(session, "header", -250, 0);
    // Held a moment before moving: the move starts once the host has the press, which takes
    // a while on a busy machine.
    await dragPointer(barX, barY, 120, 60, 1, 1000);
    const moved = await until(async () => {
      const rect = await session.windowRect();
      return rect.x !== start.x && rect;
    });
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [120, 60]);

    await doubleClick(...(await pointOnScreen(session, "header > span")));
    await until(async () => isMaximised(await session.windowRect()));
    await delay(kPastDoubleClickTime);
    await doubleClick(...(await pointOnScreen(session, "header > span")));
    await until(async () => {
      const rect = await session.windowRect();
      return ["x", "y", "width", "height"].every(
        (side) => rect[side] === moved[side],
      );
    });
    assert.equal(await settingsOpen(session), true);
    await typeKeys(session, Key.escape);
    await until(async () => !(await settingsOpen(session)));
  });

  test("its buttons maximise, restore, minimise and close it, and closing ends the program", async () => {
    const { session, pid } = quillet;
    // Found while it shows: a minimised window is no longer among the visible ones.
    const [window] = await windowsOf(pid, "Quillet");
    const normal = await session.windowRect();
    await clickOn(session, 'header button[aria-label="Maximize"]');
    await until(async () => isMaximised(await session.windowRect()));
    await clickOn(session, 'header button[aria-label="Maximize"]');
    await until(
      async () => (await session.windowRect()).width === normal.width,
    );

    await clickOn(session, 'header button[aria-label="Minimize"]');
    await until(
      async () =>
        (await session.execute("return document.visibilityState;")) ===
        "hidden",
    );
    await xdotool("windowactivate", "--sync", window);
    await until(
      async () =>
        (await session.execute("return document.visibilityState;")) ===
        "visible",
    );

    await clickOn(session, 'header button[aria-label="Close"]');
    assert.equal(await waitForExit(pid), true);
  });
});
