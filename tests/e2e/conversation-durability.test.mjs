// The stored conversation in the real program: a kill while an answer streams, a large
// conversation across restarts, and a stored row that is not JSON.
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
  startOnData,
  until,
  DELIVERY_MS,
  DURABLE_DELAY_MS,
  storedSummary,
  storeLargeConversation,
} from "./lib/conversation.mjs";
import { invokeInDocument } from "./lib/quillet.mjs";
import {
  earlierConversation,
  storedEarlierAndSend,
  writeStoredValues,
} from "./lib/stored-rows.mjs";

let server;
let dataDirectory;

before(async () => {
  server = await createMockServer();
  dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-durability-"));
});
after(async () => {
  await server?.close();
  await rm(dataDirectory, { recursive: true, force: true });
});

describe("a killed program", () => {
  test("restarts showing the answer as it stood at most 250 ms before the kill", async () => {
    let quillet = await startOnData(dataDirectory);
    try {
      await invokeInDocument(quillet.session, "store.set", {
        key: "messages",
        value: null,
      });
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      // Long enough (30 s) that a busy machine still kills it mid-stream.
      const words = Array.from({ length: 2000 }, (_, i) => `word${i}`).join(
        " ",
      );
      server.enqueue({ body: answerEvents(words), writeDelayMs: 15 });
      await send(quillet.session, "Tell me a long story");
      await until(async () => {
        const { last } = await lastEntries(quillet.session, 1);
        return last[0].text.length > 0;
      });
      // Note what the document shows while the answer streams, then kill it mid-stream.
      const seen = [];
      const started = Date.now();
      while (Date.now() - started < 2000) {
        const { last } = await lastEntries(quillet.session, 1);
        seen.push({ at: Date.now(), text: last[0].text });
      }
      const killedAt = Date.now();
      process.kill(quillet.pid, "SIGKILL");
      await quillet.stop().catch(() => {});

      quillet = await startOnData(dataDirectory);
      const { last } = await lastEntries(quillet.session, 1);
      assert.equal(last[0].state, "chunk");
      assert.ok(words.startsWith(last[0].text), "a prefix of the answer");
      const due = seen.filter(
        ({ at }) => at <= killedAt - DURABLE_DELAY_MS - DELIVERY_MS,
      );
      assert.ok(due.length > 0 && due.at(-1).text.length > 0);
      assert.ok(
        last[0].text.length >= due.at(-1).text.length,
        `restored ${last[0].text.length} characters, shown ${due.at(-1).text.length} ` +
          `${DURABLE_DELAY_MS + DELIVERY_MS} ms before the kill`,
      );
    } finally {
      await quillet.stop();
    }
  });
});

describe("a 50 MB conversation", () => {
  test("is stored, survives a restart and gains new messages", async () => {
    let quillet = await startOnData(dataDirectory);
    try {
      const written = await storeLargeConversation(quillet.session);
      assert.ok(written > 52_000_000, `wrote ${written} characters`);
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      await quillet.stop();

      quillet = await startOnData(dataDirectory);
      let shown = await lastEntries(quillet.session, 1);
      assert.match(shown.last[0].text, /^999 The quick brown fox/);
      assert.equal((await storedSummary(quillet.session)).count, 1000);

      server.enqueue({ body: answerEvents("Still here"), writeDelayMs: 20 });
      await send(quillet.session, "Hi");
      await until(
        async () =>
          (await lastEntries(quillet.session, 1)).last[0].text === "Still here",
        { attempts: 1200 },
      );
      // Closing the window may cut off the last quarter second of writes, as a kill may; the
      // send's end flushed them, so wait until the database holds the finished answer.
      await until(
        async () => {
          const { last } = await storedSummary(quillet.session);
          return last?.at(-1)?.content === "Still here";
        },
        { attempts: 60, every: 500 },
      );
      await quillet.stop();

      quillet = await startOnData(dataDirectory);
      shown = await lastEntries(quillet.session, 3);
      const stored = await storedSummary(quillet.session);
      assert.equal(stored.count, 1002);
      assert.ok(stored.bytes > 52_000_000);
      assert.deepEqual(
        shown.last.map(({ text, state }) => [text.slice(0, 12), state]),
        [
          ["999 The quic", "done"],
          ["Hi", "done"],
          ["Still here", "done"],
        ],
      );
    } finally {
      await quillet.stop();
    }
  });
});

describe("a stored row that is not JSON", () => {
  test("costs only itself: the other entries show, a send lands after them, and the row stays as it was", async () => {
    const data = path.join(dataDirectory, "damaged-row");
    const earlier = earlierConversation({ damaged: true });
    await writeStoredValues(data, earlier);
    const quillet = await startOnData(data);
    try {
      const shownOnce = async () => {
        const { shown, last } = await lastEntries(quillet.session, 5);
        return [shown, last.map(({ text }) => text)];
      };
      const others = [
        "Earlier entry 0",
        "Earlier entry 1",
        "Earlier entry 3",
        "Earlier entry 4",
      ];
      assert.deepEqual(await shownOnce(), [4, others]);
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      server.enqueue({ body: answerEvents("Answered after the damaged row.") });
      await send(quillet.session, "After the damaged row");
      const added = await storedEarlierAndSend(
        data,
        earlier,
        "After the damaged row",
      );
      assert.equal(added.length, 2);
      assert.deepEqual(await shownOnce(), [
        6,
        [
          ...others.slice(1),
          "After the damaged row",
          "Answered after the damaged row.",
        ],
      ]);
    } finally {
      await quillet.stop();
    }
  });
});
