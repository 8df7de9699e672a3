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
import {
  configure,
  lastEntries,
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
