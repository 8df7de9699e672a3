// Streamed answers read over real sockets from the mock service.

import {
  afterAll,
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import { answerEvents, sseEvent } from "../../../tools/mock-openai/chunks.js";
import { DEFAULT_ANSWER } from "../../../tools/mock-openai/answer.js";
import { ChatClient } from "../chat-client";
import { ClientError, ServiceError } from "../errors";
import { CLIENT_MESSAGES, STREAM_LIMITS } from "../limits";
import type { ChunkStream } from "../chunk-stream";
import { collect, collectFailure, eventually, smallRequest } from "./helpers";

interface Delta {
  choices: Array<{ delta: { content?: string }; finish_reason: string | null }>;
}

let server: MockServer;

beforeAll(async () => {
  server = await createMockServer();
});
afterAll(async () => {
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
});
afterEach(() => {
  vi.restoreAllMocks();
});

function open(
  target: MockServer = server,
  timeout?: number,
): Promise<ChunkStream> {
  const client = new ChatClient({
    baseURL: target.baseURL,
    apiKey: "sk-test",
    timeout,
  });
  return client.createChatCompletionStream(smallRequest());
}

function answerText(chunks: unknown[]): string {
  return (chunks as Delta[])
    .map((c) => c.choices[0]?.delta.content ?? "")
    .join("");
}

describe("streamed answers", () => {
  it("decodes the service's usual stream into its chunks until [DONE]", async () => {
    const chunks = await collect(await open());
    expect(answerText(chunks)).toBe(DEFAULT_ANSWER);
    expect((chunks.at(-1) as Delta).choices[0]?.finish_reason).toBe("stop");
    expect(chunks[0]).toMatchObject({
      object: "chat.completion.chunk",
      model: "gpt-3.5-turbo-0125",
      id: expect.stringMatching(/^chatcmpl-/),
    });
  });

  it("gives the same chunks when the body arrives one byte at a time", async () => {
    const text = "Ünïcödé 🎉 over\r\nlines\u2028too";
    const events = answerEvents(text).map((e) => e.replace(/\n/g, "\r\n"));
    server.enqueue({ body: events, chunkSize: 1, writeDelayMs: 1 });
    expect(answerText(await collect(await open()))).toBe(text);
  });

  it("reads a single 10 MB event whole", async () => {
    const content = "x".repeat(10 * 1024 * 1024);
    server.enqueue({ body: [sseEvent({ content }), sseEvent("[DONE]")] });
    const chunks = await collect(await open());
    expect(chunks).toHaveLength(1);
    expect((chunks[0] as { content: string }).content.length).toBe(
      content.length,
    );
  });

  it("ignores events after [DONE] but reads the body to its end", async () => {
    server.enqueue({
      body: [sseEvent({ n: 1 }), sseEvent("[DONE]"), "data: not json\n\n"],
      writeDelayMs: 5,
    });
    expect(await collect(await open())).toEqual([{ n: 1 }]);
  });

  it("fails at the first read of a success response without a body", async () => {
    server.enqueue({ status: 204 });
    const { chunks, failure } = await collectFailure(await open());
    expect(chunks).toEqual([]);
    expect(failure).toBeInstanceOf(ClientError);
    expect(failure).toMatchObject({
      message: "Attempted to iterate over a response with no body",
    });
  });

  it("fails with the in-stream error's message, without status", async () => {
    server.enqueue({
      body: [
        sseEvent({ n: 1 }),
        sseEvent({
          error: { message: "The server is overloaded", type: "server_error" },
        }),
      ],
    });
    const { chunks, failure } = await collectFailure(await open());
    expect(chunks).toEqual([{ n: 1 }]);
    expect(failure).toBeInstanceOf(ServiceError);
    expect(failure).toMatchObject({
      message: "The server is overloaded",
      status: undefined,
      type: "server_error",
    });
  });

  it("fails with the parser's message for data that is not JSON", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    server.enqueue({ body: ["data: <html>Bad gateway</html>\n\n"] });
    const { failure } = await collectFailure(await open());
    expect(failure).toBeInstanceOf(SyntaxError);
    expect(log).toHaveBeenCalledTimes(2);
  });

  it("raises the transport's own failure when the connection is cut mid-body", async () => {
    server.enqueue({
      body: [sseEvent({ n: 1 }), 'data: {"n":'],
      ending: "drop",
    });
    const { chunks, failure } = await collectFailure(await open());
    expect(chunks).toEqual([{ n: 1 }]);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(ClientError);
  });

  it("ends quietly when the transfer is aborted while reading", async () => {
    server.enqueue({ body: [sseEvent({ n: 1 })], ending: "hang" });
    const stream = await open();
    const chunks: unknown[] = [];
    for await (const chunk of stream) {
      chunks.push(chunk);
      stream.abort();
    }
    expect(chunks).toEqual([{ n: 1 }]);
  });

  it("can be iterated only once", async () => {
    const stream = await open();
    await collect(stream);
    expect(() => stream[Symbol.asyncIterator]()).toThrow(ClientError);
  });
});

describe("the transfer's end", () => {
  let own: MockServer;
  beforeEach(async () => {
    own = await createMockServer();
  });
  afterEach(async () => {
    await own.close();
  });

  it("is aborted when the reader leaves a body that never ends", async () => {
    own.enqueue({ body: [sseEvent({ n: 1 })], ending: "hang" });
    for await (const chunk of await open(own)) {
      expect(chunk).toEqual({ n: 1 });
      break;
    }
    await eventually(async () => own.requests[0]?.reply === "cut");
  });

  it.each([
    [
      "a line",
      "data: ",
      "x".repeat(64 * 1024),
      CLIENT_MESSAGES.lineTooLong(STREAM_LIMITS.lineChars),
    ],
    [
      "an event",
      "",
      `data: ${"x".repeat(64 * 1024)}\n`,
      CLIENT_MESSAGES.eventTooLong(STREAM_LIMITS.eventChars),
    ],
  ])(
    "fails with a clear message and is cut when the server never ends %s",
    async (_what, start, endless, message) => {
      own.enqueue({ body: [sseEvent({ n: 1 }), start], endless });
      const { chunks, failure } = await collectFailure(await open(own));
      expect(chunks).toEqual([{ n: 1 }]);
      expect(failure).toBeInstanceOf(ClientError);
      expect((failure as Error).message).toBe(message);
      await eventually(async () => own.requests[0]?.reply === "cut");
    },
    30_000,
  );

  it("is aborted when the stream fails", async () => {
    own.enqueue({
      body: [sseEvent({ error: { message: "x" } })],
      ending: "hang",
    });
    await collectFailure(await open(own));
    await eventually(async () => own.requests[0]?.reply === "cut");
  });

  it("is not timed once the head has come: a stalled body waits for the connection", async () => {
    own.enqueue({ body: [sseEvent({ n: 1 })], ending: "hang" });
    const stream = await open(own, 500);
    const reading = collectFailure(stream);
    // Several time-outs long; had the timer still run, the read would have ended quietly.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await own.close();
    const { chunks, failure } = await reading;
    expect(chunks).toEqual([{ n: 1 }]);
    expect(failure).not.toBeInstanceOf(ClientError);
  });
});
