// The conversation in the real program: a send against the mock service, and values edited
// by hand.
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
  DELIVERY_MS,
  DURABLE_DELAY_MS,
  lastEntries,
  reload,
  send,
  startOnData,
  totals,
  until,
  storedSummary,
} from "./lib/conversation.mjs";
import { invokeInDocument } from "./lib/quillet.mjs";
import { storedConversation, storedOnce } from "./lib/stored-rows.mjs";
import { typeKeys } from "./lib/user-input.mjs";

const ENTER = "\uE007";

let server;
let dataDirectory;

before(async () => {
  server = await createMockServer();
  dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-conversation-"));
});
after(async () => {
  await server?.close();
  await rm(dataDirectory, { recursive: true, force: true });
});

describe("a send in the real program", () => {
  let quillet;
  before(async () => {
    quillet = await startOnData(dataDirectory);
    await configure(quillet.session, {
      apiKey: "sk-e2e",
      baseURL: server.baseURL,
    });
  });
  after(() => quillet?.stop());

  test('"Hi" streams an answer and the totals read 11 and 0.0000130', async () => {
    const { session } = quillet;
    assert.deepEqual(await totals(session), { token: "0", cost: "0.0000000" });
    server.enqueue({ body: answerEvents("Hello there"), writeDelayMs: 30 });
    await send(session, "Hi");
    const shown = await until(async () => {
      const { last } = await lastEntries(session, 3);
      return last.at(-1)?.state === "done" ? last : undefined;
    });
    assert.deepEqual(
      shown.map(({ role, state, text }) => [role, state, text]),
      [
        ["assistant", "done", "Hello! How can I assist you?"],
        ["user", "done", "Hi"],
        ["assistant", "done", "Hello there"],
      ],
    );
    assert.deepEqual(
      await until(async () => {
        const read = await totals(session);
        return read.token === "11" ? read : undefined;
      }),
      { token: "11", cost: "0.0000130" },
    );
    // The composer emptied itself, and the send reached the service once.
    assert.equal(
      await session.execute("return document.querySelector('textarea').value;"),
      "",
    );
    assert.equal(
      server.requests.filter((request) => request.method === "POST").length,
      1,
    );
  });

  test("values edited by hand: the program shows what it can and keeps what is written after", async () => {
    const { session } = quillet;
    const malformed = [
      7,
      { role: "bogus" },
      {
        created: 5,
        model: "gpt-4",
        role: "user",
        content: "kept",
        state: "done",
      },
    ];
    for (const [key, value] of [
      ["messages", JSON.stringify(malformed)],
      ["stats", '{"token":"40","cost":"not a number"}'],
      ["temperature", "99"],
      ["model", "{not json"],
    ]) {
      assert.deepEqual(
        await invokeInDocument(session, "store.set", { key, value }),
        { ok: null },
      );
    }
    await reload(session);
    const { shown, last } = await lastEntries(session, 1);
    assert.equal(shown, 1);
    assert.equal(last[0].text, "kept");
    assert.deepEqual(await totals(session), { token: "40", cost: "0.0000000" });

    server.enqueue({ body: answerEvents("Fine") });
    await send(session, "Hi");
    await until(
      async () => (await lastEntries(session, 1)).last[0].state === "done",
    );
    assert.equal(JSON.parse(server.requests.at(-1).body).temperature, 2);
    const stored = await until(
      async () => {
        const summary = await storedSummary(session);
        return (
          summary.count === 5 && summary.last[1].state === "done" && summary
        );
      },
      { what: "the finished exchange in the store" },
    );
    assert.deepEqual(
      stored.last.map((entry) => entry.content),
      ["Hi", "Fine"],
    );

    // A messages value that is JSON but no list shows the greeting; the next send replaces it.
    await invokeInDocument(session, "store.set", {
      key: "messages",
      value: '{"a":1}',
    });
    await reload(session);
    assert.deepEqual(
      (await lastEntries(session, 1)).last.map((entry) => entry.text),
      ["Hello! How can I assist you?"],
    );
  });

  test("entries with wrong-typed fields are left out: the others draw, the window works, and every row is kept", async () => {
    const { session } = quillet;
    const entry = (created, role, content, more = {}) => ({
      created,
      model: "gpt-4",
      role,
      content,
      state: "done",
      ...more,
    });
    const rows = [
      entry(1000, "user", "drawn first"),
      entry(1001, "assistant", "cost as a text", { tokenCost: "0.1" }),
      entry(1002, "assistant", "cost as an object", { tokenCost: {} }),
      entry(1e16, "user", "past every date"),
      entry(1003, "assistant", "drawn last", {
        tokenCount: 2,
        tokenCost: 0.000004,
      }),
    ];
    const texts = rows.map((row) => JSON.stringify(row));
    assert.deepEqual(
      await invokeInDocument(session, "store.splice", {
        key: "messages",
        start: 0,
        deleteCount: 2147483647,
        entries: texts,
      }),
      { ok: null },
    );
    await reload(session);
    const { shown, last } = await lastEntries(session, 5);
    assert.deepEqual(
      [shown, last.map((entry) => entry.text)],
      [2, ["drawn first", "drawn last"]],
    );
    assert.equal(
      await session.execute(
        "return document.querySelector('[data-drag-region]')?.textContent;",
      ),
      "Quillet",
    );

    // The window works: a send is answered, and the list's menu still deletes.
    server.enqueue({ body: answerEvents("Still here") });
    await send(session, "Hi");
    await until(
      async () => (await lastEntries(session, 1)).last[0].state === "done",
      { what: "the answer to a send after the odd entries" },
    );
    const stored = await storedOnce(
      dataDirectory,
      ({ entries }) => entries.at(-1)?.content === "Still here",
    );
    assert.deepEqual(stored.entries.slice(0, rows.length), rows);
    assert.deepEqual(
      stored.entries.slice(rows.length).map((entry) => entry.content),
      ["Hi", "Still here"],
    );
  });

  test('"What is <|endoftext|> for?" is not sent: nothing is stored, the text is back with one line saying why', async () => {
    const { session } = quillet;
    const before = await storedConversation(dataDirectory);
    const requests = server.requests.length;
    const text = "What is <|endoftext|> for?";
    await session.execute(
      "document.querySelector('textarea').focus({ preventScroll: true });",
    );
    await typeKeys(session, [...text, ENTER]);
    const notice = await until(
      () =>
        session.execute(
          "return document.querySelector('[data-send-notice]')?.textContent;",
        ),
      { what: "the line under the composer" },
    );
    assert.equal(
      notice,
      "Not sent. The text contains a special token that is not allowed: <|endoftext|>",
    );
    assert.equal(
      await session.execute("return document.querySelector('textarea').value;"),
      text,
    );
    // Room for a write that must not come.
    await delay(DURABLE_DELAY_MS + DELIVERY_MS);
    assert.deepEqual(await storedConversation(dataDirectory), before);
    assert.equal(server.requests.length, requests);

    // The conversation is not broken: the next send goes out and is answered.
    await session.execute(
      "const field = document.querySelector('textarea'); field.select();",
    );
    server.enqueue({ body: answerEvents("It marks the end of a text.") });
    await send(session, "What is the end-of-text token for?");
    await until(
      async () => (await lastEntries(session, 1)).last[0].state === "done",
      { what: "the answer to the send after the refused one" },
    );
    assert.equal(
      await session.execute(
        "return document.querySelector('[data-send-notice]');",
      ),
      null,
    );
    assert.equal(server.requests.length, requests + 1);
  });
});
