// The attempt loop against the mock service over real sockets: retries, waits, time-outs and
// the message of every final failure.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import { answerEvents, errorBody } from "../../../tools/mock-openai/chunks.js";
import { ChatClient } from "../chat-client";
import {
  AuthenticationError,
  ClientError,
  BadRequestError,
  InternalServerError,
  NotFoundError,
  RateLimitError,
  ServiceError,
  TransportError,
  TransportTimeout,
} from "../errors";
import {
  collect,
  deadBaseURL,
  failureOf,
  recordingRuntime,
  smallRequest,
} from "./helpers";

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

/** Sends one request with recorded waits; returns the failure, the waits and the attempts. */
async function failedSend(
  options: {
    timeout?: number;
    baseURL?: string;
    apiKey?: string;
    organization?: string;
  } = {},
) {
  const { runtime, delays } = recordingRuntime();
  const client = new ChatClient(
    { baseURL: server.baseURL, apiKey: "sk-test", ...options },
    runtime,
  );
  const failure = await failureOf(
    client.createChatCompletionStream(smallRequest()),
  );
  const attempts = server.requests.filter((r) => r.method === "POST").length;
  return { failure, delays, attempts };
}

const RATE_LIMIT = errorBody("Rate limit reached for requests", {
  type: "requests",
  code: "rate_limit_exceeded",
});

describe("failure statuses", () => {
  it("401 with the service's error body: one attempt, status and message", async () => {
    server.enqueue({
      status: 401,
      body: errorBody("Incorrect API key provided: sk-test.", {
        code: "invalid_api_key",
      }),
    });
    const { failure, attempts, delays } = await failedSend();
    expect(failure).toBeInstanceOf(AuthenticationError);
    expect(failure).toMatchObject({
      message: "401 Incorrect API key provided: sk-test.",
      status: 401,
      code: "invalid_api_key",
      param: null,
      type: "invalid_request_error",
      error: { code: "invalid_api_key" },
    });
    expect((failure as ServiceError).headers?.get("x-request-id")).toMatch(
      /^req_/,
    );
    expect({ attempts, delays }).toEqual({ attempts: 1, delays: [] });
  });

  it("429 three times with retry-after-ms 2000: two waits of two seconds", async () => {
    const reply = {
      status: 429,
      headers: { "retry-after-ms": "2000" },
      body: RATE_LIMIT,
    };
    server.enqueue(reply, reply, reply);
    const { failure, attempts, delays } = await failedSend();
    expect(failure).toBeInstanceOf(RateLimitError);
    expect(failure).toMatchObject({
      message: "429 Rate limit reached for requests",
    });
    expect({ attempts, delays }).toEqual({ attempts: 3, delays: [2000, 2000] });
  });

  it("503 with retry-after 120: the header is ignored, the default waits apply", async () => {
    const reply = { status: 503, headers: { "retry-after": "120" } };
    server.enqueue(reply, reply, reply);
    const { failure, delays } = await failedSend();
    expect(failure).toBeInstanceOf(InternalServerError);
    expect(delays).toEqual([437.5, 875]);
  });

  it("retry-after-ms 0 with retry-after 3: the second header decides", async () => {
    server.enqueue(
      { status: 500, headers: { "retry-after-ms": "0", "retry-after": "3" } },
      { status: 400, body: errorBody("done") },
    );
    const { delays, attempts } = await failedSend();
    expect({ delays, attempts }).toEqual({ delays: [3000], attempts: 2 });
  });

  it("an HTTP date ten seconds ahead waits ten seconds", async () => {
    const now = Date.UTC(2026, 5, 1, 8, 0, 0);
    const { runtime, delays } = recordingRuntime();
    server.enqueue(
      {
        status: 429,
        headers: { "retry-after": new Date(now + 10_000).toUTCString() },
      },
      { status: 200, body: answerEvents("ok") },
    );
    const client = new ChatClient(
      { baseURL: server.baseURL, apiKey: "k" },
      { ...runtime, now: () => now },
    );
    const stream = await client.createChatCompletionStream(smallRequest());
    expect(await collect(stream)).toHaveLength(3);
    expect(delays).toEqual([10_000]);
  });

  it("400 with x-should-retry true is retried like a 500", async () => {
    const reply = {
      status: 400,
      headers: { "x-should-retry": "true" },
      body: errorBody("Try again"),
    };
    server.enqueue(reply, reply, reply);
    const { failure, attempts } = await failedSend();
    expect(failure).toBeInstanceOf(BadRequestError);
    expect(failure).toMatchObject({ message: "400 Try again" });
    expect(attempts).toBe(3);
  });

  it("500 with x-should-retry false is not retried", async () => {
    server.enqueue({ status: 500, headers: { "x-should-retry": "false" } });
    const { failure, attempts } = await failedSend();
    expect(failure).toMatchObject({ message: "500 status code (no body)" });
    expect(attempts).toBe(1);
  });

  it("500 three times with an empty body: default waits, then (no body)", async () => {
    server.enqueue({ status: 500 }, { status: 500 }, { status: 500 });
    const { runtime, delays } = recordingRuntime(0);
    const client = new ChatClient(
      { baseURL: server.baseURL, apiKey: "k" },
      runtime,
    );
    const failure = await failureOf(
      client.createChatCompletionStream(smallRequest()),
    );
    expect(failure).toBeInstanceOf(InternalServerError);
    expect(failure).toMatchObject({
      message: "500 status code (no body)",
      status: 500,
      error: undefined,
    });
    expect(delays).toEqual([500, 1000]);
  });

  it.each<[string, number, string, string]>([
    [
      "a JSON body without an error member",
      404,
      '{"detail":"gone"}',
      "404 status code (no body)",
    ],
    [
      "an error member that is null",
      403,
      '{"error":null}',
      "403 status code (no body)",
    ],
    ["an error member that is a string", 422, '{"error":"bad"}', '422 "bad"'],
    [
      "an error object with an empty message",
      400,
      '{"error":{"message":"","code":"x"}}',
      '400 {"message":"","code":"x"}',
    ],
    [
      "an HTML page from a proxy",
      403,
      "<html><body>Forbidden</body></html>",
      "403 <html><body>Forbidden</body></html>",
    ],
  ])("%s", async (_label, status, body, message) => {
    server.enqueue({ status, body, headers: { "content-type": "text/html" } });
    const { failure, attempts } = await failedSend();
    expect(failure).toBeInstanceOf(ServiceError);
    expect(failure).toMatchObject({ message, status });
    expect(attempts).toBe(1);
  });

  it("classes the failure by status", async () => {
    server.enqueue({
      status: 404,
      body: errorBody("The model does not exist"),
    });
    expect((await failedSend()).failure).toBeInstanceOf(NotFoundError);
    server.enqueue({ status: 418, body: errorBody("teapot") });
    const { failure } = await failedSend();
    expect(failure?.constructor).toBe(ServiceError);
    expect(failure).toMatchObject({ message: "418 teapot" });
  });

  it("succeeds on a later attempt after failures", async () => {
    server.enqueue(
      { status: 502 },
      { headless: "drop" },
      { body: answerEvents("Hello there") },
    );
    const { runtime, delays } = recordingRuntime();
    const client = new ChatClient(
      { baseURL: server.baseURL, apiKey: "k" },
      runtime,
    );
    const chunks = await collect(
      await client.createChatCompletionStream(smallRequest()),
    );
    expect(chunks).toHaveLength(4);
    expect(delays).toEqual([437.5, 875]);
  });
});

describe("transport failures", () => {
  it("nothing listening: three attempts, real default waits, then Connection error.", async () => {
    const client = new ChatClient({
      baseURL: await deadBaseURL(),
      apiKey: "k",
    });
    const failure = await failureOf(
      client.createChatCompletionStream(smallRequest()),
    );
    expect(failure).toBeInstanceOf(TransportError);
    expect(failure).not.toBeInstanceOf(TransportTimeout);
    expect(failure).toMatchObject({ message: "Connection error." });
    expect((failure as TransportError).cause).toBeInstanceOf(Error);
  });

  it("a connection closed before the head is a connection error", async () => {
    server.enqueue(
      { headless: "drop" },
      { headless: "drop" },
      { headless: "drop" },
    );
    const { failure, attempts, delays } = await failedSend();
    expect(failure).toMatchObject({ message: "Connection error." });
    expect({ attempts, delays }).toEqual({ attempts: 3, delays: [437.5, 875] });
  });

  it("a service that never answers the head: Request timed out. after three attempts", async () => {
    server.enqueue(
      { headless: "hang" },
      { headless: "hang" },
      { headless: "hang" },
    );
    const { failure, attempts } = await failedSend({ timeout: 100 });
    expect(failure).toBeInstanceOf(TransportTimeout);
    expect(failure).toMatchObject({ message: "Request timed out." });
    expect(attempts).toBe(3);
  });

  it.each<[string, "hang" | "drop", "hang" | "drop", string]>([
    [
      "a failure first and a time-out last",
      "drop",
      "hang",
      "Request timed out.",
    ],
    [
      "a time-out first and a failure last",
      "hang",
      "drop",
      "Connection error.",
    ],
  ])(
    "only the last attempt decides: %s",
    async (_label, first, last, message) => {
      server.enqueue(
        { headless: first },
        { headless: first },
        { headless: last },
      );
      expect((await failedSend({ timeout: 150 })).failure).toMatchObject({
        message,
      });
    },
  );

  it("an error body that stalls after its head ends within the attempt's time-out", async () => {
    server.enqueue({
      status: 502,
      headers: { "x-should-retry": "false" },
      body: "<html>Bad gate",
      ending: "hang",
    });
    const { failure, attempts } = await failedSend({ timeout: 300 });
    expect(failure).toBeInstanceOf(InternalServerError);
    expect(failure).toMatchObject({ message: "502 Request timed out." });
    expect(attempts).toBe(1);
  });

  it.each([
    ["apiKey", "API Key", "sk-abc\ndef"],
    ["apiKey", "API Key", "\u201csk-abc\u201d"],
    ["organization", "Organization", "org-\r\nX-Injected: 1"],
  ])(
    "a %s that cannot go in a header fails at once, naming the setting, never its value",
    async (option, label, value) => {
      const { failure, attempts, delays } = await failedSend({
        [option]: value,
      });
      expect(failure).toBeInstanceOf(ClientError);
      const message = (failure as Error).message;
      expect(message).toContain(`The ${label} in the settings cannot be sent`);
      expect(message).not.toContain(value.trim());
      expect({ attempts, delays }).toEqual({ attempts: 0, delays: [] });
    },
  );

  it("a key with a line break at its end goes out trimmed, as fetch sends it", async () => {
    const client = new ChatClient({
      baseURL: server.baseURL,
      apiKey: "sk-test\r\n",
    });
    await collect(await client.createChatCompletionStream(smallRequest()));
    expect(server.requests[0]?.headers.authorization).toBe("Bearer sk-test");
  });

  it("a base URL that is not a URL fails at once with the parser's error, sending nothing", async () => {
    const { failure, attempts, delays } = await failedSend({
      baseURL: "127.0.0.1:8080/v1",
    });
    expect(failure).toBeInstanceOf(TypeError);
    expect((failure as Error).message).not.toBe("");
    expect({ attempts, delays }).toEqual({ attempts: 0, delays: [] });
  });

  it("makes a single attempt when no retries are allowed", async () => {
    server.enqueue({ status: 500 });
    const client = new ChatClient({
      baseURL: server.baseURL,
      apiKey: "k",
      maxRetries: 0,
    });
    const failure = await failureOf(
      client.createChatCompletionStream(smallRequest()),
    );
    expect(failure).toMatchObject({ message: "500 status code (no body)" });
    expect(server.requests).toHaveLength(1);
  });

  it("each attempt starts from a full allowance: a new client retries again", async () => {
    server.enqueue({ status: 500 }, { status: 500 }, { status: 500 });
    server.enqueue({ status: 500 }, { status: 500 }, { status: 500 });
    expect((await failedSend()).attempts).toBe(3);
    server.requests.length = 0;
    expect((await failedSend()).attempts).toBe(3);
  });
});
