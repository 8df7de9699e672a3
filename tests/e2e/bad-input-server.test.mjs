// A service that misbehaves, as the user meets it: typed into the composer and sent with Enter,
// read off the drawn error entry and the status strip, and checked against what the settings
// database on disk keeps. One program runs the whole file.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  answerEvents,
  errorBody,
  sseEvent,
} from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import { ownClipboard } from "./lib/clipboard.mjs";
import {
  configure,
  lastEntries,
  reload,
  send,
  startOnData,
  totals,
  until,
} from "./lib/conversation.mjs";
import { waitForExit } from "./lib/quillet.mjs";
import { clickOn } from "./lib/user-input.mjs";
import {
  assertKept,
  storedConversation,
  storedOnce,
} from "./lib/stored-rows.mjs";

const COMPOSER = 'textarea[placeholder="Enter message here..."]';
const CONTROL = "\uE009";

let server;
let dataDirectory;
let quillet;

before(async () => {
  server = await createMockServer();
  dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-bad-server-"));
  quillet = await startOnData(dataDirectory);
  await configure(quillet.session, {
    apiKey: "sk-e2e",
    baseURL: server.baseURL,
  });
});
after(async () => {
  await quillet?.stop();
  await server?.close();
  await rm(dataDirectory, { recursive: true, force: true });
});

/** The shown entry created at `created`, once `check` accepts it. */
function shownOnce(created, check) {
  return until(async () => {
    const { last } = await lastEntries(quillet.session, 12);
    const entry = last.find((each) => each.created === created);
    return entry && check(entry) ? entry : false;
  });
}

/** Sends `text` and returns the `created` stamps of its user entry and its answer. */
async function sendFromComposer(text) {
  const before = (await lastEntries(quillet.session, 1)).last[0]?.created ?? 0;
  await send(quillet.session, text);
  const { last } = await until(async () => {
    const shown = await lastEntries(quillet.session, 2);
    return shown.last[0]?.created > before && shown.last[0].text === text
      ? shown
      : false;
  });
  return { user: last[0].created, answer: last[1].created };
}

const settled = (entry) => !["await", "chunk"].includes(entry.state);

/**
 * Sends `text` after the given replies were queued and waits for the answer to settle and be
 * stored. Returns what was stored before, the answer as shown, and what is stored after.
 */
async function sendAgainst(replies, text) {
  const earlier = await storedConversation(dataDirectory);
  server.enqueue(...replies);
  const sent = await sendFromComposer(text);
  const shown = await shownOnce(sent.answer, settled);
  const stored = await storedOnce(dataDirectory, ({ entries }) => {
    const answer = entries.find((entry) => entry.created === sent.answer);
    return answer && settled(answer);
  });
  assertKept(stored, earlier.entries);
  const [user, answer] = stored.entries.slice(-2);
  assert.equal(user.created, sent.user);
  assert.equal(user.content, text);
  return { earlier, shown, stored, user, answer };
}

/** Asserts a failed answer: shown as its error text, stored with it, and the totals holding
 * only the prompt's share. */
async function assertFailedWith(
  { earlier, shown, stored, user, answer },
  text,
) {
  assert.equal(shown.state, "error");
  assert.equal(shown.text, text);
  assert.equal(answer.state, "error");
  assert.equal(answer.status, text);
  assert.equal(answer.tokenCount, undefined);
  assert.equal(answer.tokenCost, undefined);
  const before = earlier.stats ?? { token: 0, cost: 0 };
  assert.equal(stored.stats.token, before.token + user.tokenCount);
  const strip = await totals(quillet.session);
  assert.equal(strip.token, String(stored.stats.token));
}

describe("a service that fails", () => {
  test("a first answer streams whole, so later cases have history to keep", async () => {
    const { shown, answer } = await sendAgainst(
      [{ body: answerEvents("Hello there, ready.") }],
      "Hello",
    );
    assert.equal(shown.state, "done");
    assert.equal(answer.content, "Hello there, ready.");
  });

  test("a connection dropped mid-answer ends in an error entry; the partial text stays stored, hidden", async () => {
    const events = answerEvents("alpha beta gamma delta epsilon");
    const outcome = await sendAgainst(
      [{ body: events.slice(0, 3), ending: "drop", writeDelayMs: 30 }],
      "Count with me",
    );
    // The transport's own words for a body cut off before its end.
    const message = outcome.answer.status;
    assert.match(
      message,
      /^transfer closed with outstanding read data remaining$/,
    );
    await assertFailedWith(outcome, message);
    // The two pieces that arrived before the cut are kept in the entry, not shown.
    assert.equal(outcome.answer.content, "alpha beta ");
  });

  test("status 500 three times: three attempts, then the service's message", async () => {
    const before = server.requests.length;
    const failure = {
      status: 500,
      body: errorBody(
        "The server had an error while processing your request.",
        {
          type: "server_error",
        },
      ),
    };
    const outcome = await sendAgainst(
      [failure, failure, failure],
      "Are you there?",
    );
    await assertFailedWith(
      outcome,
      "500 The server had an error while processing your request.",
    );
    const attempts = server.requests.slice(before);
    assert.equal(attempts.length, 3);
    assert.equal(attempts[0].body, attempts[2].body);
  });

  const malformed = [
    [
      "data that is not JSON",
      [sseEvent("this is not json")],
      /^JSON Parse error: /,
    ],
    [
      "a chunk without choices",
      [sseEvent({ id: "chatcmpl-1", object: "chat.completion.chunk" })],
      /^The service sent a chunk without choices\[0\]\.$/,
    ],
    [
      "an error object inside the stream",
      [
        sseEvent({
          error: { message: "The model is overloaded.", type: "server_error" },
        }),
      ],
      /^The model is overloaded\.$/,
    ],
    [
      "a data line of 8 MiB that is not JSON",
      [`data: {"choices":${"[".repeat(8 << 20)}\n\n`],
      /^JSON Parse error: /,
    ],
  ];
  for (const [what, body, text] of malformed) {
    test(`${what} gives its own error text`, async () => {
      const outcome = await sendAgainst(
        [{ body: [...answerEvents("Partial").slice(0, 2), ...body] }],
        `Malformed: ${what}`,
      );
      assert.match(outcome.answer.status ?? "", text);
      await assertFailedWith(outcome, outcome.answer.status);
    });
  }
});

/** Milliseconds until the window draws its next frame: it answers only when it is not busy. */
async function frameWait() {
  const started = Date.now();
  await quillet.session.executeAsync(
    "const done = arguments[0]; requestAnimationFrame(() => done());",
  );
  return Date.now() - started;
}

/** Milliseconds a start of the document takes to draw the composer and the newest entry. */
async function restartDocument() {
  const started = Date.now();
  await reload(quillet.session);
  await until(() =>
    quillet.session.execute(
      "return document.querySelectorAll('[data-created]').length > 0;",
    ),
  );
  return Date.now() - started;
}

const table = (columns, rows) =>
  `|${"a|".repeat(columns)}\n|${"-|".repeat(columns)}\n${"b\n".repeat(rows)}`;

describe("a hostile answer costs its own bubble, never the window", () => {
  const hostile = [
    [
      "thousands of list markers on an indented line",
      "- - a\n    " + "- ".repeat(16_000) + "x",
    ],
    ["a 6 KB table of a thousand columns and rows", table(1000, 1000)],
    [
      "nested images in table cells",
      "| a |\n|---|" +
        ("\n| " + "![".repeat(256) + "b" + "](u)".repeat(256) + " |").repeat(
          32,
        ),
    ],
    ["more elements than an answer may draw", "- a `b`\n".repeat(3400)],
    // Parsed whole, this took gigabytes and minutes at every start.
    ["a paragraph of 5 MB", "word ".repeat(1_000_000)],
  ];
  let usualStart;

  test("the usual start, before any of them", async () => {
    usualStart = await restartDocument();
  });

  for (const [what, content] of hostile) {
    test(`${what}: the answer ends, and the window answers within a second`, async () => {
      const { shown, answer } = await sendAgainst(
        [{ body: answerEvents(content, { pieceLength: 64 * 1024 }) }],
        `Hostile: ${what}`,
      );
      assert.equal(shown.state, "done");
      assert.equal(answer.content, content);
      assert.ok(shown.text.length > 0, "the answer shows some text");
      const wait = await frameWait();
      assert.ok(wait < 1000, `the next frame came after ${wait} ms`);
    });
  }

  test("the next start draws them in its usual time and answers within a second", async () => {
    const start = await restartDocument();
    assert.ok(
      start < usualStart + 2000,
      `the start took ${start} ms, against ${usualStart} ms before`,
    );
    const wait = await frameWait();
    assert.ok(wait < 1000, `the next frame came after ${wait} ms`);
    assert.equal(
      await quillet.session.execute(
        "return [...document.querySelectorAll('[data-created]')].at(-1).querySelector('[data-plain-answer]')?.dataset.notice;",
      ),
      "Shown as plain text: this answer's formatting is too large to draw. " +
        "Only its first 200,000 characters are shown; Copy takes it whole.",
    );
  });

  test("a line that never ends fails the answer with the limit's message, and the transfer is cut", async () => {
    const before = server.requests.length;
    const outcome = await sendAgainst(
      [
        {
          body: [...answerEvents("Partial").slice(0, 2), "data: "],
          endless: "x".repeat(64 * 1024),
        },
      ],
      "Hostile: a line that never ends",
    );
    await assertFailedWith(
      outcome,
      "The service sent an event-stream line longer than 16,777,216 characters, so the answer was stopped there.",
    );
    await until(() => server.requests[before]?.reply === "cut");
    const wait = await frameWait();
    assert.ok(wait < 1000, `the next frame came after ${wait} ms`);
  });

  test("a 70 MB paste from another program is refused at once with the limit, and the window answers", async () => {
    const clipboard = await ownClipboard("word ", 14_000_000);
    try {
      await quillet.session.execute(
        "document.querySelector(arguments[0]).focus({ preventScroll: true });",
        [COMPOSER],
      );
      const started = Date.now();
      await quillet.session.performActions([
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: CONTROL },
            { type: "keyDown", value: "v" },
            { type: "keyUp", value: "v" },
            { type: "keyUp", value: CONTROL },
          ],
        },
      ]);
      const refusal = await until(() =>
        quillet.session.execute(
          "return document.querySelector('[data-composer-refusal]')?.textContent;",
        ),
      );
      const refusedAfter = Date.now() - started;
      assert.equal(
        refusal,
        "Too long for one message: it holds at most 500,000 characters, and this would make it 70,000,000.",
      );
      assert.equal(
        await quillet.session.execute(
          "return document.querySelector(arguments[0]).value;",
          [COMPOSER],
        ),
        "",
      );
      const wait = await frameWait();
      assert.ok(
        wait < 1000,
        `refused after ${refusedAfter} ms; the next frame came after ${wait} ms`,
      );
      console.log(`refused after ${refusedAfter} ms`);
    } finally {
      clipboard.stop();
    }
  });
});

describe("a service that stalls", () => {
  test("while one answer waits for its head and another stalls mid-body, a third send goes through; closing the window ends the program at once and keeps all three", async () => {
    const earlier = await storedConversation(dataDirectory);
    const before = server.requests.length;

    server.enqueue({ headless: "hang" });
    const headless = await sendFromComposer("Nobody answers this");
    await until(() => server.requests.length === before + 1);

    server.enqueue({
      body: answerEvents("Half an answer and then").slice(0, 3),
      ending: "hang",
    });
    const stalled = await sendFromComposer("This one stops midway");
    const partial = await shownOnce(
      stalled.answer,
      (entry) => entry.state === "chunk" && entry.text !== "",
    );
    // Drawn as Markdown, which drops the trailing blank.
    assert.equal(partial.text, "Half an");

    server.enqueue({ body: answerEvents("Still answering.") });
    const third = await sendFromComposer("And this one?");
    await shownOnce(third.answer, (entry) => entry.state === "done");
    assert.equal((await shownOnce(headless.answer, () => true)).state, "await");

    const stored = await storedOnce(dataDirectory, ({ entries }) =>
      entries.some(
        (entry) => entry.created === third.answer && entry.state === "done",
      ),
    );
    assertKept(stored, earlier.entries);

    // The title bar's close button, as the user would press it.
    await clickOn(quillet.session, 'button[aria-label="Close"]');
    assert.equal(await waitForExit(quillet.pid, 50), true, "ended within 5 s");
    await until(() =>
      server.requests.slice(before, before + 2).every((r) => r.reply === "cut"),
    );

    // Cut off, each answer stays in the state it had reached.
    const kept = await storedConversation(dataDirectory);
    assertKept(kept, earlier.entries);
    const byCreated = new Map(
      kept.entries.map((entry) => [entry.created, entry]),
    );
    assert.equal(byCreated.get(headless.answer).state, "await");
    assert.equal(byCreated.get(stalled.answer).state, "chunk");
    assert.equal(byCreated.get(stalled.answer).content, "Half an ");
    assert.equal(byCreated.get(third.answer).content, "Still answering.");
  });
});
