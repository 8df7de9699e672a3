// The conversation in the real program: a send against the mock service, and values edited
// by hand.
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
  reload,
  send,
  startOnData,
  totals,
  until,
  storedSummary,
} from "./lib/conversation.mjs";
import { invokeInDocument } from "./lib/quillet.mjs";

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
});
