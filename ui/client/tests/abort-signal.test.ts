// A request given up through its signal, at each point of its life, over real sockets.

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { sseEvent } from "../../../tools/mock-openai/chunks.js";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import { ChatClient } from "../chat-client";
import { eventually, failureOf, smallRequest } from "./helpers";

let server: MockServer;
beforeEach(async () => {
  server = await createMockServer();
});
afterEach(async () => {
  await server.close();
});

function client() {
  return new ChatClient({ baseURL: server.baseURL, apiKey: "sk-test" });
}

const reason = new Error("stopped by the user");

describe("a request's signal", () => {
  it("rejects with its reason and closes the connection while the head is awaited", async () => {
    server.enqueue({ headless: "hang" });
    const controller = new AbortController();
    const opening = client().createChatCompletionStream(smallRequest(), {
      signal: controller.signal,
    });
    await eventually(async () => server.requests.length === 1);
    controller.abort(reason);
    expect(await failureOf(opening)).toBe(reason);
    await eventually(async () => server.requests[0]?.reply === "cut");
  });

  it("cuts the wait before a retry short and makes no further attempt", async () => {
    server.enqueue({ status: 429, headers: { "retry-after-ms": "30000" } });
    const controller = new AbortController();
    const opening = client().createChatCompletionStream(smallRequest(), {
      signal: controller.signal,
    });
    await eventually(async () => server.requests[0]?.reply === "complete");
    controller.abort(reason);
    expect(await failureOf(opening)).toBe(reason);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(server.requests).toHaveLength(1);
  });

  it("sends nothing when it has already aborted", async () => {
    const controller = new AbortController();
    controller.abort(reason);
    const opening = client().createChatCompletionStream(smallRequest(), {
      signal: controller.signal,
    });
    expect(await failureOf(opening)).toBe(reason);
    expect(server.requests).toHaveLength(0);
  });

  it("ends a stream quietly after what has arrived, and closes its connection", async () => {
    server.enqueue({ body: [sseEvent({ n: 1 })], ending: "hang" });
    const controller = new AbortController();
    const stream = await client().createChatCompletionStream(smallRequest(), {
      signal: controller.signal,
    });
    const chunks: unknown[] = [];
    for await (const chunk of stream) {
      chunks.push(chunk);
      controller.abort(reason);
    }
    expect(chunks).toEqual([{ n: 1 }]);
    await eventually(async () => server.requests[0]?.reply === "cut");
  });
});
