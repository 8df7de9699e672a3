// The chat client in the program's own web view, over the host transport, against the mock
// service in its no-CORS mode (a server the web view's own fetch cannot reach at all).
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";

import { answerEvents, errorBody } from "../../tools/mock-openai/chunks.js";
import { inDocument, startWithClient } from "./lib/client-module.mjs";

/** One send through the client; waits between attempts are recorded, not slept. */
const SEND = `
  const [baseURL, options, content, leaveAfter] = args;
  const delays = [];
  const arrivals = [];
  const client = new ChatClient(
    { baseURL, apiKey: "sk-e2e", ...options },
    { sleep: async (ms) => { delays.push(ms); } },
  );
  const request = { model: "gpt-3.5-turbo", stream: true,
    messages: [{ role: "user", content }], temperature: null, max_tokens: 16 };
  const chunks = [];
  try {
    const stream = await client.createChatCompletionStream(request);
    for await (const chunk of stream) {
      chunks.push(chunk);
      arrivals.push(performance.now());
      if (chunks.length === leaveAfter) break;
    }
    return { chunks, delays, arrivals };
  } catch (error) {
    return { chunks, delays, failure: { name: error.name, message: error.message } };
  }`;

/** A server on loopback that hands each connection to `onConnection` as a raw socket. */
async function rawServer(onConnection) {
  const listener = createServer(onConnection);
  await new Promise((resolve) => listener.listen(0, "127.0.0.1", resolve));
  return {
    baseURL: `http://127.0.0.1:${listener.address().port}/v1`,
    close: () => listener.close(),
  };
}

async function until(condition, what) {
  for (let attempt = 0; attempt < 50; attempt++) {
    if (condition()) return;
    await delay(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

describe("the client over the host transport", () => {
  let quillet;
  let server;
  const sendTo = (baseURL, options = {}, content = "Hi", leaveAfter = 0) =>
    inDocument(quillet.session, SEND, [baseURL, options, content, leaveAfter]);
  const send = (options = {}, content = "Hi", leaveAfter = 0) =>
    sendTo(server.baseURL, options, content, leaveAfter);
  const posts = () => server.requests.filter((r) => r.method === "POST");

  before(async () => {
    ({ quillet, mock: server } = await startWithClient());
  });
  after(async () => {
    await quillet?.stop();
    await server?.close();
  });
  beforeEach(() => {
    server.requests.length = 0;
  });

  test("streams an answer; the request carries every header and the exact body", async () => {
    const content = "Hi — ünïcode ✓\nsecond line";
    const result = await send({ organization: "org-e2e" }, content);
    assert.equal(result.failure, undefined);
    const text = result.chunks
      .map((chunk) => chunk.choices[0].delta.content ?? "")
      .join("");
    assert.ok(text.length > 100, "the whole answer streamed");
    const [request] = posts();
    const body = JSON.stringify(
      {
        model: "gpt-3.5-turbo",
        stream: true,
        messages: [{ role: "user", content }],
        temperature: null,
        max_tokens: 16,
      },
      null,
      2,
    );
    assert.equal(request.body, body);
    assert.equal(request.headers.origin, undefined);
    assert.deepEqual(
      {
        "content-length": request.headers["content-length"],
        accept: request.headers.accept,
        "content-type": request.headers["content-type"],
        "user-agent": request.headers["user-agent"],
        authorization: request.headers.authorization,
        "openai-organization": request.headers["openai-organization"],
        "x-quillet-lang": request.headers["x-quillet-lang"],
      },
      {
        "content-length": String(Buffer.byteLength(body)),
        accept: "application/json",
        "content-type": "application/json",
        "user-agent": "QuilletChat/JS 1.0.0",
        authorization: "Bearer sk-e2e",
        "openai-organization": "org-e2e",
        "x-quillet-lang": "js",
      },
    );
    for (const name of [
      "x-quillet-package-version",
      "x-quillet-os",
      "x-quillet-arch",
      "x-quillet-runtime",
      "x-quillet-runtime-version",
    ])
      assert.ok(request.headers[name], `${name} is sent`);
  });

  test("the retry headers are seen: retry-after-ms, retry-after, x-should-retry both ways", async () => {
    server.enqueue(
      {
        status: 429,
        headers: { "retry-after-ms": "2000" },
        body: errorBody("slow"),
      },
      { status: 503, headers: { "retry-after": "3" }, body: errorBody("busy") },
    );
    const waited = await send();
    assert.deepEqual(
      {
        delays: waited.delays,
        failure: waited.failure,
        attempts: posts().length,
      },
      { delays: [2000, 3000], failure: undefined, attempts: 3 },
    );

    server.requests.length = 0;
    server.enqueue({
      status: 500,
      headers: { "x-should-retry": "false" },
      body: errorBody("no retry"),
    });
    const notRetried = await send();
    assert.deepEqual(
      { failure: notRetried.failure.message, attempts: posts().length },
      { failure: "500 no retry", attempts: 1 },
    );

    server.requests.length = 0;
    const retryable = {
      status: 400,
      headers: { "x-should-retry": "true" },
      body: errorBody("retry me"),
    };
    server.enqueue(retryable, retryable, retryable);
    const retried = await send();
    assert.deepEqual(
      { failure: retried.failure.message, attempts: posts().length },
      { failure: "400 retry me", attempts: 3 },
    );
  });

  test("failure answers without CORS headers reach the client as the service sent them", async () => {
    const page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const proxy = {
      status: 502,
      headers: { "content-type": "text/html" },
      body: page,
    };
    server.enqueue(proxy, proxy, proxy);
    assert.deepEqual((await send()).failure, {
      name: "InternalServerError",
      message: `502 ${page}`,
    });

    server.enqueue({ status: 204 });
    assert.deepEqual((await send()).failure, {
      name: "ClientError",
      message: "Attempted to iterate over a response with no body",
    });
  });

  test("a body cut off before its end is a failure: inside a chunk, or short of its length", async () => {
    const [first] = answerEvents("Hello there");
    const raw = await rawServer((socket) => {
      socket.write(
        "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\n" +
          "transfer-encoding: chunked\r\n\r\n" +
          `${Buffer.byteLength(first).toString(16)}\r\n${first}\r\n100\r\ndata: {`,
      );
      socket.end();
    });
    try {
      const inChunk = await sendTo(raw.baseURL);
      assert.equal(inChunk.chunks.length, 1);
      assert.equal(inChunk.failure?.name, "TypeError");
    } finally {
      raw.close();
    }

    server.enqueue({
      headers: { "content-length": "5000" },
      body: [first],
      ending: "drop",
    });
    const byLength = await send();
    assert.equal(byLength.chunks.length, 1);
    assert.equal(byLength.failure?.name, "TypeError");
  });

  test("a chunked body cut off between two chunks is a failure", async () => {
    const [first] = answerEvents("Hello there");
    server.enqueue({ body: [first], ending: "drop" });
    const result = await send();
    assert.equal(result.chunks.length, 1);
    assert.equal(result.failure?.name, "TypeError");
  });

  test("an error body that stalls after its head ends with the attempt's time-out", async () => {
    server.enqueue({
      status: 502,
      headers: { "x-should-retry": "false" },
      body: "<html>",
      ending: "hang",
    });
    const result = await send({ timeout: 1500 });
    assert.deepEqual(result.failure, {
      name: "InternalServerError",
      message: "502 Request timed out.",
    });
    await until(() => posts()[0]?.reply === "cut", "the connection to close");
  });

  test("chunks spaced by the server arrive one by one", async () => {
    server.enqueue({
      body: answerEvents("one two three four"),
      writeDelayMs: 400,
    });
    const { arrivals, failure } = await send();
    assert.equal(failure, undefined);
    const gaps = arrivals.slice(1).map((at, i) => at - arrivals[i]);
    assert.ok(
      gaps.every((gap) => gap > 250),
      `each chunk came on its own: gaps ${gaps.map(Math.round).join(", ")} ms`,
    );
  });

  test("a time-out while waiting for the head aborts the request and closes its connection", async () => {
    server.enqueue({ headless: "hang" });
    const result = await send({ timeout: 800, maxRetries: 0 });
    assert.deepEqual(result.failure, {
      name: "TransportTimeout",
      message: "Request timed out.",
    });
    await until(() => posts()[0]?.reply === "cut", "the connection to close");
  });

  test("leaving a stream early closes its connection", async () => {
    server.enqueue({ body: answerEvents("never finished"), ending: "hang" });
    const result = await send({}, "Hi", 1);
    assert.deepEqual([result.chunks.length, result.failure], [1, undefined]);
    await until(() => posts()[0]?.reply === "cut", "the connection to close");
  });
});
