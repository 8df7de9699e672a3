// Stopping a streaming answer and asking for the last answer again, against the mock Chat
// Completions service over a real socket, with the real store and token counter.

import { act } from "preact/test-utils";
import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { answerEvents } from "../../../tools/mock-openai/chunks.js";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import {
  flushStore,
  openStore,
  readSetting,
  whenCredentialRead,
  writeSetting,
} from "../../store";
import { installFakeHost, settleFakeHost } from "../../store/tests/fake-host";
import { onAbandonedSend, type SendNotice } from "../abandoned-sends";
import { type ChatMessage, greeting } from "../chat-message";
import { lastExchange } from "../editing";
import { loadEncoder } from "../encoder";
import {
  isRunning,
  onRunningChange,
  stopAnswer,
  stopNewest,
} from "../running-sends";
import { ABANDONED_SEND, sendMessage } from "../send-flow";
import type { UsageStats } from "../usage";

import { boundConversation } from "./bound-conversation";
import { installWindow } from "./dom-window";

installWindow();

let server: MockServer;
let encoder: Awaited<ReturnType<typeof loadEncoder>>;

beforeAll(async () => {
  server = await createMockServer();
  encoder = await loadEncoder();
});
afterAll(async () => {
  await settleFakeHost(flushStore);
  await server.close();
});

async function freshStart() {
  await settleFakeHost(flushStore);
  installFakeHost(
    { openai_base_url: JSON.stringify(server.baseURL) },
    "sk-test",
  );
  await openStore();
  await whenCredentialRead();
  server.requests.length = 0;
}

const messages = () => readSetting<ChatMessage[]>("messages") as ChatMessage[];
const stats = () => readSetting<UsageStats>("stats") as UsageStats;
const last = () => messages().at(-1)!;

async function until(check: () => boolean): Promise<void> {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
}

const slowWords = Array.from({ length: 300 }, (_, i) => `w${i}`).join(" ");
/** The prices of the default preset, per token. */
const price = { input: 0.001 / 1000, output: 0.002 / 1000 };

describe("stopping an answer", () => {
  test.each([
    {
      label: "while it streams: keeps the text that arrived",
      reply: { body: answerEvents(slowWords), writeDelayMs: 10 },
      stopWhen: () => last().content.split(" ").length > 5,
    },
    {
      label: "before anything arrived: an empty answer",
      reply: { headless: "hang" as const },
      stopWhen: () => server.requests.length === 1,
    },
  ])(
    "$label, counted as at the end of a stream",
    async ({ reply, stopWhen }) => {
      await freshStart();
      server.enqueue(reply);
      const sent = sendMessage("Hi");
      await until(stopWhen);
      const prompt = stats();
      expect(stopAnswer(last().created)).toBe(true);
      await sent;

      const answer = last();
      expect(answer.state).toBe("done");
      expect(slowWords.startsWith(answer.content)).toBe(true);
      expect(answer.content.length).toBeLessThan(slowWords.length);
      const count = encoder.countTokens(answer.content);
      expect(answer).toMatchObject({
        tokenCount: count,
        tokenCost: count * price.output,
      });
      expect(stats()).toStrictEqual({
        token: prompt.token + count,
        cost: prompt.cost + count * price.output,
      });
      await until(() => server.requests[0]!.reply !== "open");
      expect(server.requests[0]!.reply).toBe("cut");
    },
  );

  test("a second stop, or one after the end, does nothing", async () => {
    await freshStart();
    server.enqueue({ body: answerEvents(slowWords), writeDelayMs: 10 });
    const sent = sendMessage("Hi");
    await until(() => last().state === "chunk");
    const created = last().created;
    expect(stopAnswer(created)).toBe(true);
    expect(stopAnswer(created)).toBe(false);
    await sent;
    const ended = { entry: last(), stats: stats() };
    expect(stopAnswer(created)).toBe(false);
    expect(stopNewest()).toBe(false);
    expect({ entry: last(), stats: stats() }).toStrictEqual(ended);
  });

  test("Ctrl+. stops the newest of two streaming answers, and the older streams on", async () => {
    await freshStart();
    server.enqueue(
      { body: answerEvents("one two three"), writeDelayMs: 60 },
      { body: answerEvents(slowWords), writeDelayMs: 10 },
    );
    const first = sendMessage("First");
    const second = sendMessage("Second");
    const [older, newer] = messages()
      .filter((entry) => entry.role === "assistant" && entry.state === "await")
      .map((entry) => entry.created);
    await until(() => messages().at(-1)!.state === "chunk");
    expect(stopNewest()).toBe(true);
    await second;
    expect(isRunning(older!)).toBe(true);
    expect(isRunning(newer!)).toBe(false);
    await first;
    const byCreated = (created: number) =>
      messages().find((entry) => entry.created === created)!;
    expect(byCreated(older!)).toMatchObject({
      content: "one two three",
      state: "done",
    });
    expect(byCreated(newer!).content.length).toBeLessThan(slowWords.length);
  });

  test("tells its listeners when a send starts and when it ends", async () => {
    await freshStart();
    let changes = 0;
    const stopListening = onRunningChange(() => (changes += 1));
    server.enqueue({ body: answerEvents("Yes") });
    await sendMessage("Hi");
    stopListening();
    expect(changes).toBe(2);
  });
});

describe("regenerating the last answer", () => {
  test("replaces the last exchange with one new send of the same text", async () => {
    await freshStart();
    server.enqueue({ body: answerEvents("First answer") });
    await sendMessage("Tell me");
    const [, user, answer] = messages();
    const totals = stats();
    const view = boundConversation();

    server.enqueue({ body: answerEvents("Second answer"), writeDelayMs: 20 });
    act(() => view.current().regenerate(answer!));
    // Chosen twice before the first has ended: the pending answer is not the one chosen.
    act(() => view.current().regenerate(answer!));
    await until(() => last().tokenCount !== undefined);

    const list = messages();
    expect(list.map(({ role, content }) => [role, content])).toEqual([
      ["assistant", greeting().content],
      ["user", "Tell me"],
      ["assistant", "Second answer"],
    ]);
    expect(list[1]!.created).toBeGreaterThan(answer!.created);
    expect(server.requests).toHaveLength(2);
    const resent = JSON.parse(server.requests[1]!.body) as {
      messages: { content: string }[];
    };
    expect(resent.messages.map((m) => m.content)).toEqual([
      "You are a helpful assistant.",
      greeting().content,
      "Tell me",
      "",
    ]);
    // A new send: the prompt and the new answer are added again.
    expect(stats().token).toBe(
      totals.token + user!.tokenCount! + list[2]!.tokenCount!,
    );
  });

  test("a send given up puts the exchange back as it was and says why", async () => {
    await freshStart();
    // An answer whose text cannot be counted: every later send is given up.
    server.enqueue({ body: answerEvents("It ends a text: <|endoftext|>") });
    await sendMessage("How does a text end?");
    writeSetting("messages", [
      ...messages().slice(0, 3),
      {
        created: 90,
        model: "gpt-4",
        role: "user",
        content: "Tell me",
        state: "done",
      },
      {
        created: 91,
        model: "",
        role: "assistant",
        content: "Yes",
        state: "done",
      },
    ]);
    const before = messages();
    const notices: SendNotice[] = [];
    const stopListening = onAbandonedSend((notice) => notices.push(notice));
    const view = boundConversation();
    act(() => view.current().regenerate(last()));
    await until(() => notices.length > 0);
    stopListening();

    expect(messages()).toEqual(before);
    expect(notices).toEqual([
      {
        reason: ABANDONED_SEND.earlierEntry(
          "The text contains a special token that is not allowed: <|endoftext|>",
        ),
      },
    ]);
    expect(server.requests).toHaveLength(1);
  });

  test("does nothing for an answer that is no longer the last", async () => {
    await freshStart();
    server.enqueue({ body: answerEvents("Yes") });
    await sendMessage("Hi");
    const answer = last();
    writeSetting("messages", [...messages(), { ...greeting(), created: 1 }]);
    const before = messages();
    const view = boundConversation();
    act(() => view.current().regenerate(answer));
    expect(messages()).toBe(before);
    expect(server.requests).toHaveLength(1);
  });
});

describe("the exchange that can be regenerated", () => {
  const user = (created: number): ChatMessage => ({
    created,
    model: "gpt-4",
    role: "user",
    content: `u${created}`,
    state: "done",
  });
  const answer = (
    created: number,
    state: ChatMessage["state"] = "done",
  ): ChatMessage => ({
    created,
    model: "",
    role: "assistant",
    content: `a${created}`,
    state,
  });
  test.each([
    {
      label: "an answer after a user entry",
      list: [user(1), answer(2)],
      found: [1, 2],
    },
    {
      label: "an answer left streaming by an earlier run",
      list: [user(1), answer(2, "chunk")],
      found: [1, 2],
    },
    {
      label: "malformed items are passed over",
      list: [user(1), { created: "x" }, answer(2), null],
      found: [1, 2],
    },
    {
      label: "an error answer",
      list: [user(1), answer(2, "error")],
      found: undefined,
    },
    {
      label: "two answers in a row",
      list: [answer(1), answer(2)],
      found: undefined,
    },
    {
      label: "a user entry last",
      list: [answer(1), user(2)],
      found: undefined,
    },
    { label: "the greeting alone", list: [greeting()], found: undefined },
    { label: "an empty list", list: [], found: undefined },
  ])("$label", ({ list, found }) => {
    const exchange = lastExchange(list);
    expect(
      exchange && [exchange.user.created, exchange.answer.created],
    ).toEqual(found);
  });
});
