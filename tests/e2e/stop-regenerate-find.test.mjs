// Stopping an answer, regenerating it and finding text, in the real program against the mock
// service: menus by pointer inside the web view, shortcuts as real key presses on the display.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { answerEvents } from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  configure,
  lastEntries,
  reload,
  send,
  startOnData,
  storedSummary,
  totals,
  until,
} from "./lib/conversation.mjs";
import { pressKeysIn, windowsOf, xdotool } from "./lib/desktop.mjs";
import { invokeInDocument } from "./lib/quillet.mjs";

const words = Array.from({ length: 400 }, (_, i) => `word${i}`).join(" ");
/** The default preset's price of an answer token. */
const kOutputPrice = 0.002 / 1000;
const kOpenMenu = '[data-context-menu][data-open="true"]';
const kField = '[aria-label="Find in conversation"]';

const box = (created) => `[data-created="${created}"] [data-entry-text]`;

/** Clicks mouse `button` (1 primary, 3 secondary) over the element, as a real press on the
 * display: the list glides to its end with every chunk, and WebDriver's synthesised presses
 * can miss a target that moves. */
async function pointerClick(session, selector, button) {
  const { x, y } = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + Math.min(24, r.width / 2)),
              y: Math.round(r.top + Math.min(12, r.height / 2)) };`,
    [selector],
  );
  await xdotool("mousemove", "--window", window, x, y);
  await xdotool("click", button);
}

/** Opens the entry's menu with a right-click; returns its items. */
async function openMenu(session, created) {
  await pointerClick(session, box(created), 3);
  return until(() =>
    session.execute(
      `const menu = document.querySelector(arguments[0]);
       return menu && [...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent);`,
      [kOpenMenu],
    ),
  );
}

/** Chooses the open menu's item labelled `label`. */
async function choose(session, label) {
  await until(() =>
    session.execute(
      `const item = [...document.querySelectorAll(arguments[0] + ' [role="menuitem"]')]
         .find((candidate) => candidate.textContent === arguments[1]);
       item?.setAttribute("data-chosen", "");
       return !!item;`,
      [kOpenMenu, label],
    ),
  );
  await pointerClick(session, "[data-chosen]", 1);
  await session.execute(
    'document.querySelector("[data-chosen]")?.removeAttribute("data-chosen");',
  );
}

/** Waits until the newest answer streams and shows some words. */
function streaming(session) {
  return until(async () => {
    const { last } = await lastEntries(session, 1);
    return last[0].state === "chunk" && last[0].text.split(" ").length > 3
      ? last[0]
      : undefined;
  });
}

/**
 * The last user entry and answer once stored, the answer done and newer than `newerThan`, and
 * the stored totals. The stored copy follows the document a little behind, and the answer and
 * the totals are separate writes: it is read only once it has caught up with what is shown.
 */
async function storedExchange(session, newerThan = 0) {
  return until(
    async () => {
      const { last, stats } = await storedSummary(session);
      const [user, answer] = last;
      const shown = await lastEntries(session, 1);
      const storedStats = JSON.parse(stats);
      return answer?.state === "done" &&
        answer.tokenCount !== undefined &&
        answer.created > newerThan &&
        answer.created === shown.last[0].created &&
        String(storedStats.token) === (await totals(session)).token
        ? { user, answer, stats: storedStats }
        : undefined;
    },
    { attempts: 60, every: 100 },
  );
}

let server;
let dataDirectory;
let quillet;
let window;

before(async () => {
  server = await createMockServer();
  dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-stop-find-"));
  quillet = await startOnData(dataDirectory);
  await configure(quillet.session, {
    apiKey: "sk-e2e",
    baseURL: server.baseURL,
  });
  [window] = await windowsOf(quillet.pid, "Quillet");
});
after(async () => {
  await quillet?.stop();
  await server?.close();
  await rm(dataDirectory, { recursive: true, force: true });
});

describe("stopping an answer", () => {
  test('"Stop generating" in its menu cuts the stream; the answer keeps its text and is counted', async () => {
    const { session } = quillet;
    server.enqueue({ body: answerEvents(words), writeDelayMs: 40 });
    await send(session, "Tell me a long story");
    const shown = await streaming(session);
    assert.deepEqual(await openMenu(session, shown.created), [
      "Delete the message",
      "Delete everything below",
      "Stop generating",
      "Copy",
    ]);
    await choose(session, "Stop generating");

    const { user, answer, stats } = await storedExchange(session);
    assert.equal(answer.created, shown.created);
    assert.ok(words.startsWith(answer.content));
    assert.ok(answer.content.length < words.length / 2, "cut well short");
    assert.ok(answer.tokenCount > 0);
    assert.equal(answer.tokenCost, answer.tokenCount * kOutputPrice);
    assert.equal(stats.token, user.tokenCount + answer.tokenCount);
    await until(async () => server.requests.at(-1).reply !== "open");
    assert.equal(server.requests.at(-1).reply, "cut");

    // What the list shows no longer changes, and the menu offers no stop any more.
    const { last } = await lastEntries(session, 1);
    // Markdown drops the space the last word was sent with.
    assert.deepEqual(
      [last[0].state, last[0].text],
      ["done", answer.content.trimEnd()],
    );
    assert.deepEqual(await totals(session), {
      token: String(stats.token),
      cost: stats.cost.toFixed(7),
    });
    assert.deepEqual(await openMenu(session, shown.created), [
      "Delete the message",
      "Delete everything below",
      "Copy",
      "Regenerate",
    ]);
    await pointerClick(session, "textarea", 1); // closes the menu
  });

  test("Ctrl+. in the composer stops the newest answer; pressed again, or after the end, it does nothing", async () => {
    const { session } = quillet;
    const before = await storedExchange(session);
    server.enqueue({ body: answerEvents(words), writeDelayMs: 40 });
    await send(session, "Another one");
    await streaming(session);
    await pressKeysIn(window, "ctrl+period");

    const { user, answer, stats } = await storedExchange(
      session,
      before.answer.created,
    );
    assert.ok(words.startsWith(answer.content));
    assert.ok(answer.content.length < words.length / 2);
    assert.equal(
      stats.token,
      before.stats.token + user.tokenCount + answer.tokenCount,
    );
    await until(async () => server.requests.at(-1).reply !== "open");
    assert.equal(server.requests.at(-1).reply, "cut");

    await pressKeysIn(window, "ctrl+period", "ctrl+period");
    await delay(500);
    assert.deepEqual(await storedExchange(session), { user, answer, stats });
    // The key reached the page, not an emoji chooser of the web view: the composer is empty.
    assert.equal(
      await session.execute("return document.querySelector('textarea').value;"),
      "",
    );
  });
});

describe("regenerating", () => {
  test("the last answer's menu sends its question again: one new pair, no second question", async () => {
    const { session } = quillet;
    const before = await lastEntries(session, 100);
    const [question, answer] = before.last.slice(-2);
    server.enqueue({ body: answerEvents("A fresh answer"), writeDelayMs: 20 });
    assert.equal(
      (await openMenu(session, answer.created)).at(-1),
      "Regenerate",
    );
    await choose(session, "Regenerate");

    const after = await until(async () => {
      const shown = await lastEntries(session, 100);
      return shown.last.at(-1).text === "A fresh answer" &&
        shown.last.at(-1).state === "done"
        ? shown
        : undefined;
    });
    assert.equal(after.shown, before.shown);
    const [again, fresh] = after.last.slice(-2);
    assert.deepEqual(
      after.last.slice(0, -2).map(({ created }) => created),
      before.last.slice(0, -2).map(({ created }) => created),
    );
    assert.equal(again.role, "user");
    assert.equal(again.text, question.text);
    assert.ok(again.created > answer.created && fresh.created > again.created);
    assert.equal(
      JSON.parse(server.requests.at(-1).body).messages.filter(
        (message) => message.content === question.text,
      ).length,
      1,
    );
  });
});

describe("stopping before the service answered", () => {
  test("a stop before the service answered gives the request up: an empty answer, counted as 0", async () => {
    const { session } = quillet;
    const before = await storedExchange(session);
    server.enqueue({ headless: "hang" });
    await send(session, "Are you there?");
    await until(async () => server.requests.at(-1).reply === "open");
    await pressKeysIn(window, "ctrl+period");

    const { user, answer, stats } = await storedExchange(
      session,
      before.answer.created,
    );
    assert.equal(user.content, "Are you there?");
    assert.deepEqual(
      [answer.state, answer.content, answer.tokenCount, answer.tokenCost],
      ["done", "", 0, 0],
    );
    assert.equal(stats.token, before.stats.token + user.tokenCount);
    await until(async () => server.requests.at(-1).reply !== "open");
    assert.equal(server.requests.at(-1).reply, "cut");
  });
});

describe("find on a 1,000-message conversation", () => {
  // Every 25th entry holds the word twice, in an answer once in bold.
  const entries = Array.from({ length: 1000 }, (_, i) => ({
    created: 1000 + i,
    model: "gpt-4",
    role: i % 2 ? "assistant" : "user",
    content:
      i % 25 === 3
        ? `Entry ${i}: a Needle here and a **needle** there.`
        : `Entry ${i}: hay, and more hay.`,
    state: "done",
  }));
  const total = 80;

  const findState = (session) =>
    session.execute(`
      const area = document.querySelector("[data-chat-box]");
      const view = area.getBoundingClientRect();
      const current = [...(CSS.highlights.get("find-current") ?? [])][0];
      const box = current?.getBoundingClientRect();
      return {
        count: document.querySelector("[data-find-count]")?.textContent ?? null,
        matches: CSS.highlights.get("find-match")?.size ?? 0,
        current: current?.toString() ?? null,
        entry: Number(current?.startContainer.parentElement.closest("[data-created]")
          ?.dataset.created ?? 0),
        inView: !!box && box.top >= view.top && box.bottom <= view.bottom,
        drawn: document.querySelectorAll("[data-created]").length,
        focused: document.activeElement?.getAttribute("aria-label") ?? null,
      };`);
  /** The find state once its count reads `count` (key presses land a moment later). */
  const findStateAt = (session, count) =>
    until(async () => {
      const read = await findState(session);
      return read.count === count ? read : undefined;
    });
  const setQuery = (session, text) =>
    session.execute(
      `const field = document.querySelector(arguments[0]);
       field.value = arguments[1];
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      [kField, text],
    );

  test("Ctrl+F highlights every match, steps with Enter and Shift+Enter, scrolls each into view", async () => {
    const { session } = quillet;
    const written = await session.executeAsync(
      `const [entries, done] = arguments;
       window.__QUILLET__.invoke("store.splice", {
         key: "messages", start: 0, deleteCount: 2147483647,
         entries: entries.map((entry) => JSON.stringify(entry)),
       }).then(() => done(true), (error) => done(String(error)));`,
      [entries],
    );
    assert.equal(written, true);
    await reload(session);

    await pressKeysIn(window, "ctrl+f");
    await until(
      async () => (await findState(session)).focused === "Find in conversation",
    );
    await pressKeysIn(window, "n", "e", "e", "d", "l", "e");
    let state = await until(async () => {
      const read = await findState(session);
      return read.current?.toLowerCase() === "needle" ? read : undefined;
    });
    assert.match(state.count, new RegExp(`^\\d+ of ${total}$`));
    assert.ok(state.inView);
    const start = Number(state.count.split(" ")[0]);

    // Back to the first match: entries far above the drawn ones come in, each scrolled to.
    for (let step = start; step > 1; step--)
      await pressKeysIn(window, "shift+Return");
    // Each step may draw older entries; on a busy machine the presses queue up.
    state = await until(
      async () => {
        const read = await findState(session);
        return read.count === `1 of ${total}` ? read : undefined;
      },
      { attempts: 600, every: 200 },
    );
    assert.deepEqual([state.entry, state.current], [1003, "Needle"]);
    assert.ok(state.inView);
    assert.ok(state.drawn >= 1000 - 3, "drawn from the match's entry on");
    assert.equal(state.matches, total);

    await pressKeysIn(window, "Return");
    state = await findStateAt(session, `2 of ${total}`);
    assert.deepEqual([state.entry, state.current], [1003, "needle"]);
    await pressKeysIn(window, "shift+Return", "shift+Return");
    state = await findStateAt(session, `${total} of ${total}`);
    assert.equal(state.entry, 1978);
    assert.ok(state.inView);

    await pressKeysIn(window, "Escape");
    state = await findStateAt(session, null);
    assert.deepEqual(
      [state.count, state.matches, state.current],
      [null, 0, null],
    );
  });

  test("an empty query shows nothing; a 10,000-character one says there is nothing", async () => {
    const { session } = quillet;
    await pressKeysIn(window, "ctrl+f");
    await until(
      async () => (await findState(session)).focused === "Find in conversation",
    );
    await setQuery(session, "");
    await pressKeysIn(window, "Return");
    let state = await findState(session);
    assert.deepEqual([state.count, state.matches], ["", 0]);

    await setQuery(session, "needle ".repeat(1429).slice(0, 10_000));
    await pressKeysIn(window, "Return", "shift+Return");
    state = await findStateAt(session, "No results");
    assert.equal(state.matches, 0);
    assert.equal((await storedSummary(session)).count, 1000);
    await pressKeysIn(window, "Escape");
  });
});
