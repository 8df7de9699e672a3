// The send flow against the mock Chat Completions service over a real socket, with the real
// store (its host copy a stand-in) and the real token counter.

import { act } from "preact/test-utils";
import {
  afterAll,
  beforeAll,
  beforeEach,
  describe,
  expect,
  test,
  vi,
} from "vitest";

import { answerEvents, errorBody } from "../../../tools/mock-openai/chunks.js";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import {
  flushStore,
  openStore,
  readSetting,
  subscribe,
  whenCredentialRead,
  writeSetting,
} from "../../store";
import {
  holdCredentialRead,
  hostConversation,
  installFakeHost,
  settleFakeHost,
} from "../../store/tests/fake-host";
import { greeting, type ChatMessage } from "../chat-message";
import { loadEncoder } from "../encoder";
import { ABANDONED_SEND, sendMessage, SEND_MESSAGES } from "../send-flow";
import { formatTotalCost, type UsageStats } from "../usage";
import type { Conversation } from "../use-conversation";

import { boundConversation } from "./bound-conversation";
import { installWindow } from "./dom-window";

installWindow();

let server: MockServer;

beforeAll(async () => {
  server = await createMockServer();
  await loadEncoder();
});
afterAll(async () => {
  await settleFakeHost(flushStore);
  await server.close();
});

/** A fresh installation whose settings hold a key and point at the mock service. */
async function freshStart(settings: Record<string, unknown> = {}) {
  await settleFakeHost(flushStore);
  const texts: Record<string, string> = {
    openai_base_url: JSON.stringify(server.baseURL),
  };
  for (const [key, value] of Object.entries(settings))
    texts[key] = JSON.stringify(value);
  const host = installFakeHost(texts, "sk-test");
  await openStore();
  await whenCredentialRead();
  server.requests.length = 0;
  return host;
}

const messages = () => readSetting<ChatMessage[]>("messages") as ChatMessage[];
const stats = () => readSetting<UsageStats>("stats") as UsageStats;
const last = () => messages().at(-1)!;
const requestBody = (index = 0) =>
  JSON.parse(server.requests[index]!.body) as {
    model: string;
    messages: { role: string; content: string }[];
    temperature: number | null;
    max_tokens: number;
  };

/** Resolves once `check` holds, looking again every few milliseconds; fails after 10 s. */
async function until(check: () => boolean): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`never came: ${String(check)}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

/** Lets the tasks already queued run; far shorter than any write's or frame's delay. */
async function fewTurns(): Promise<void> {
  for (let turn = 0; turn < 10; turn++)
    await new Promise((resolve) => setImmediate(resolve));
}

beforeEach(() => {
  vi.restoreAllMocks();
});

describe("a first send", () => {
  test('"Hi" sends the conversation and counts and prices the prompt, then the answer', async () => {
    await freshStart();
    server.enqueue({ body: answerEvents("Hello there"), writeDelayMs: 20 });
    const sent = sendMessage("Hi");
    // The user entry and the pending answer are there at once, with the prompt's share.
    const [first, user, pending] = messages();
    expect(first).toStrictEqual(greeting());
    expect(user).toMatchObject({
      model: "gpt-3.5-turbo",
      role: "user",
      content: "Hi",
      state: "done",
      tokenCount: 9,
      tokenCost: 9 * (0.001 / 1000),
    });
    expect(Object.keys(user!)).toEqual([
      "created",
      "model",
      "role",
      "content",
      "state",
      "tokenCount",
      "tokenCost",
    ]);
    expect(pending).toMatchObject({ state: "await", model: "", content: "" });
    expect(pending!.created).toBeGreaterThan(user!.created);
    expect(stats()).toStrictEqual({ token: 9, cost: 0.000009 });
    expect(formatTotalCost(stats().cost)).toBe("0.0000090");
    await until(() => last().state === "chunk");
    expect(stats().token).toBe(9);
    await sent;

    expect(requestBody()).toStrictEqual({
      model: "gpt-3.5-turbo",
      stream: true,
      messages: [
        { role: "system", content: "You are a helpful assistant." },
        { role: "assistant", content: "Hello! How can I assist you?" },
        { role: "user", content: "Hi" },
        { role: "assistant", content: "" },
      ],
      temperature: null,
      max_tokens: 4096,
    });
    expect(last()).toMatchObject({
      model: "gpt-3.5-turbo-0125",
      state: "done",
      content: "Hello there",
      tokenCount: 2,
      tokenCost: 2 * (0.002 / 1000),
    });
    expect(last().id).toMatch(/^chatcmpl-/);
    expect(stats().token).toBe(11);
    expect(formatTotalCost(stats().cost)).toBe("0.0000130");
  });
});

describe("a burst of chunks", () => {
  test("that arrives at once is stored in a few writes, whole", async () => {
    await freshStart();
    const words = Array.from({ length: 300 }, (_, index) => `w${index}`);
    // One write of the whole body: every event is read before the page could draw.
    server.enqueue({ body: answerEvents(words.join(" ")) });
    let writes = 0;
    const stopCounting = subscribe("messages", () => {
      writes += 1;
    });
    await sendMessage("Hi");
    stopCounting();
    expect(last()).toMatchObject({ state: "done", content: words.join(" ") });
    expect(writes).toBeLessThan(10);
  });
});

describe("the answer as it ends", () => {
  test("is in the host as soon as the send ends, and no late chunk write takes its count", async () => {
    const host = await freshStart();
    // One write of the whole body: the last chunk's write is still waiting for a frame at the end.
    server.enqueue({ body: answerEvents("Fine words") });
    await sendMessage("Hi");
    await fewTurns();
    const stored = (hostConversation(host) as ChatMessage[]).at(-1);
    expect(stored).toMatchObject({ content: "Fine words", state: "done" });
    expect(stored?.tokenCount).toBeGreaterThan(0);
    // Past the next frame, and past the no-frame fallback of a hidden window.
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(last().tokenCount).toBe(stored?.tokenCount);
    expect(last().tokenCost).toBe(stored?.tokenCost);
  });

  test("keeps the id and model of the first chunk that names them", async () => {
    await freshStart();
    const event = (
      id: string,
      model: string,
      content: string,
      finish: string | null,
    ) =>
      `data: ${JSON.stringify({
        id,
        object: "chat.completion.chunk",
        created: 1,
        model,
        choices: [{ index: 0, delta: { content }, finish_reason: finish }],
      })}\n\n`;
    server.enqueue({
      body: [
        event("chatcmpl-first", "gpt-4-0613", "One", null),
        event("chatcmpl-later", "gpt-4-later", " two", "stop"),
        "data: [DONE]\n\n",
      ],
    });
    await sendMessage("Hi");
    expect(last()).toMatchObject({
      id: "chatcmpl-first",
      model: "gpt-4-0613",
      content: "One two",
    });
  });
});

describe("how a send ends", () => {
  test.each([
    {
      label: "finish reason length: counted and priced",
      reply: { body: answerEvents("Cut here", { finishReason: "length" }) },
      state: "length",
      status: undefined,
      answerCount: 2,
    },
    {
      label: "content filter: an error entry, still counted and priced",
      reply: {
        body: answerEvents("Blocked", { finishReason: "content_filter" }),
      },
      state: "error",
      status: SEND_MESSAGES.contentFilter,
      answerCount: 1,
    },
    {
      label: "failure after some chunks: content kept hidden, no answer count",
      reply: {
        body: answerEvents("Part of an answer").slice(0, 3),
        ending: "drop" as const,
      },
      state: "error",
      // The transport's own words for a cut body.
      status: expect.stringMatching(/\S/),
      answerCount: undefined,
    },
    {
      label: "a service error",
      reply: { status: 400, body: errorBody("Bad temperature") },
      state: "error",
      status: "400 Bad temperature",
      answerCount: undefined,
    },
    {
      label: "a chunk without choices",
      reply: { body: ['data: {"id":"x","choices":[]}\n\n'] },
      state: "error",
      status: SEND_MESSAGES.noChoice,
      answerCount: undefined,
    },
  ])("$label", async ({ reply, state, status, answerCount }) => {
    await freshStart({ model: "gpt-4" });
    server.enqueue(reply);
    await sendMessage("Hi");
    const answer = last();
    expect(answer.state).toBe(state);
    expect(answer.status).toEqual(status);
    expect(answer.tokenCount).toEqual(answerCount);
    const prompt = { token: 9, cost: 9 * (0.03 / 1000) };
    expect(stats()).toStrictEqual(
      answerCount === undefined
        ? prompt
        : {
            token: prompt.token + answerCount,
            cost: prompt.cost + answerCount * (0.06 / 1000),
          },
    );
    if (answerCount === undefined && state === "error" && reply.ending)
      expect(answer.content).toBe("Part of ");
  });

  test("a send made before the API key was read waits for the key", async () => {
    await settleFakeHost(flushStore);
    installFakeHost({ openai_base_url: JSON.stringify(server.baseURL) });
    const answer = holdCredentialRead();
    await openStore();
    server.requests.length = 0;
    const sent = sendMessage("Hi");
    answer("sk-late");
    await sent;
    expect(server.requests[0]?.headers.authorization).toBe("Bearer sk-late");
    expect(last().state).toBe("done");
  });

  test("without a key no request is made and the prompt's share stays counted", async () => {
    await freshStart();
    writeSetting("_token", "");
    await sendMessage("Hi");
    expect(server.requests).toHaveLength(0);
    expect(last()).toMatchObject({
      state: "error",
      status: SEND_MESSAGES.missingKey,
    });
    expect(stats()).toStrictEqual({ token: 9, cost: 0.000009 });
  });

  test("a count that fails before anything is stored gives the send up and says why", async () => {
    const special =
      "The text contains a special token that is not allowed: <|endoftext|>";
    const earlier = {
      ...greeting(),
      created: 5,
      content: "left by an older version: <|endoftext|>",
    };
    for (const { label, stored, text, reason } of [
      {
        label: "in the typed text",
        stored: [greeting()],
        text: "What is <|endoftext|> for?",
        reason: ABANDONED_SEND.ownText(special),
      },
      {
        label: "in an earlier entry",
        stored: [earlier],
        text: "Hi",
        reason: ABANDONED_SEND.earlierEntry(special),
      },
    ]) {
      await freshStart({ messages: stored });
      const before = messages();
      expect(await sendMessage(text), label).toEqual({ text, reason });
      expect(messages(), label).toBe(before);
      expect(readSetting("stats"), label).toBeNull();
      expect(server.requests, label).toHaveLength(0);
    }
  });

  test("an answer that cannot be counted keeps its last streamed state, without a count", async () => {
    await freshStart();
    server.enqueue({ body: answerEvents("It ends a text: <|endoftext|>") });
    expect(await sendMessage("Hi")).toBeUndefined();
    const answer = last();
    expect(answer).toMatchObject({
      state: "done",
      content: "It ends a text: <|endoftext|>",
    });
    expect(answer.tokenCount).toBeUndefined();
    expect(answer.tokenCost).toBeUndefined();
    expect(stats()).toStrictEqual({ token: 9, cost: 0.000009 });
  });

  test("settings edited by hand: a temperature out of range, an empty system prompt", async () => {
    await freshStart({ temperature: 7, system_prompt: "" });
    writeSetting("stats", { token: "5", cost: "0.5" });
    server.enqueue({ body: answerEvents("Yes") });
    await sendMessage("Hi");
    const body = requestBody();
    expect(body.model).toBe("gpt-3.5-turbo");
    expect(body.temperature).toBe(2);
    expect(body.messages[0]).toStrictEqual({ role: "system", content: "" });
    // Totals written as texts keep counting from their numbers.
    expect(stats()).toStrictEqual({
      token: 5 + 9 + 1,
      cost: 0.5 + 9 * (0.001 / 1000) + 1 * (0.002 / 1000),
    });
  });

  test("a model that is no preset is sent as it is, without max_tokens, and counted unpriced", async () => {
    await freshStart({ model: "gpt-4o-mini" });
    server.enqueue({ body: answerEvents("Yes", { model: "gpt-4o-mini" }) });
    await sendMessage("Hi");
    const body = requestBody();
    expect(body.model).toBe("gpt-4o-mini");
    expect("max_tokens" in body).toBe(false);
    expect(Object.keys(body)).toEqual([
      "model",
      "stream",
      "messages",
      "temperature",
    ]);
    const [, user, answer] = messages();
    expect(user).toMatchObject({
      model: "gpt-4o-mini",
      tokenCount: 9,
      tokenCost: 0,
    });
    expect(answer).toMatchObject({
      state: "done",
      tokenCount: 1,
      tokenCost: 0,
    });
    expect(stats()).toStrictEqual({ token: 10, cost: 0 });
  });
});

describe("editing", () => {
  test('"Delete everything below" on the first entry empties the list; the next send counts only itself', async () => {
    await freshStart();
    const view = boundConversation();
    act(() => view.current().ask(view.current().messages[0]!));
    expect(messages()).toEqual([]);
    expect(view.current().messages).toEqual([]);
    server.enqueue({ body: answerEvents("Yes") });
    await sendMessage("Hi");
    expect(messages()[0]).toMatchObject({ content: "Hi", tokenCount: 1 });
    expect(requestBody().messages.map((m) => m.content)).toEqual([
      "You are a helpful assistant.",
      "Hi",
      "",
    ]);
  });

  test('"Clear History" brings back this run\'s greeting and keeps the totals', async () => {
    await freshStart();
    server.enqueue({ body: answerEvents("Yes") });
    await sendMessage("Hi");
    const totals = stats();
    const view = boundConversation();
    act(() => view.current().onClearMessage());
    expect(messages()).toStrictEqual([greeting()]);
    expect(stats()).toStrictEqual(totals);
  });

  test("an edit during a stream is not undone, and a deleted answer gives its stream up", async () => {
    await freshStart();
    const view = boundConversation();
    server.enqueue({
      body: answerEvents("One two three four"),
      writeDelayMs: 30,
    });
    const sent = sendMessage("Hi");
    await until(() => last().state === "chunk");
    act(() => view.current().remove(greeting()));
    // A second send overlaps the first.
    server.enqueue({
      body: answerEvents("Second answer", { finishReason: "stop" }),
      ending: "hang",
      writeDelayMs: 30,
    });
    const second = sendMessage("Again");
    await sent;
    const [user, answer] = messages();
    expect(messages().some((m) => m.created === greeting().created)).toBe(
      false,
    );
    expect(user).toMatchObject({ content: "Hi" });
    expect(answer).toMatchObject({
      content: "One two three four",
      state: "done",
    });
    expect(messages()[2]).toMatchObject({ content: "Again" });

    // Deleting the second answer while it streams ends its transfer; it does not come back.
    await until(() => last().state === "chunk" || last().state === "done");
    const before = stats();
    act(() => view.current().remove(last()));
    await second;
    expect(messages().map((m) => m.content)).toEqual([
      "Hi",
      "One two three four",
      "Again",
    ]);
    expect(stats()).toStrictEqual(before);
    await until(() => server.requests[1]!.reply !== "open");
    expect(server.requests[1]!.reply).toBe("cut");
  });
  test.each([
    {
      label: "an earlier entry deleted: the answer streams on in its new place",
      edit: (view: Conversation) => view.remove(greeting()),
      contents: ["Hi", "One two three four"],
      givenUp: false,
    },
    {
      label:
        '"Delete everything below" on the question: the stream is given up',
      edit: (view: Conversation) => view.ask(view.messages[1]!),
      contents: [greeting().content],
      givenUp: true,
    },
    {
      label: '"Clear History": the stream is given up',
      edit: (view: Conversation) => view.onClearMessage(),
      contents: [greeting().content],
      givenUp: true,
    },
  ])(
    "an edit between two chunks, $label; the host ends equal to memory",
    async ({ edit, contents, givenUp }) => {
      const host = await freshStart();
      const view = boundConversation();
      server.enqueue({
        body: answerEvents("One two three four"),
        // A stream given up must be cut by the program, not ended by the service.
        ending: givenUp ? "hang" : "end",
        writeDelayMs: 30,
      });
      const sent = sendMessage("Hi");
      await until(() => last().content !== "");
      const prompt = stats();
      act(() => edit(view.current()));
      await sent;
      expect(messages().map((m) => m.content)).toEqual(contents);
      if (givenUp) {
        expect(stats()).toStrictEqual(prompt);
        await until(() => server.requests[0]!.reply !== "open");
        expect(server.requests[0]!.reply).toBe("cut");
      } else {
        expect(last()).toMatchObject({ state: "done", tokenCount: 4 });
      }
      await flushStore();
      expect(hostConversation(host)).toEqual(messages());
    },
  );
});
