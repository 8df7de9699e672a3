// The mock service answers like the real one and follows its script.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createMockServer, type MockServer } from "./server.js";
import { answerPieces } from "./chunks.js";

let server: MockServer;

beforeAll(async () => {
  server = await createMockServer({ answer: "Hello **there**,\nfriend." });
});
afterAll(async () => {
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
});

const chatURL = () => `${server.baseURL}/chat/completions`;

function post(
  body: string,
  headers: Record<string, string> = {},
  url = chatURL(),
) {
  return fetch(url, {
    method: "POST",
    body,
    headers: {
      authorization: "Bearer sk-x",
      "content-type": "application/json",
      ...headers,
    },
  });
}

describe("mock Chat Completions service", () => {
  it("streams an answer as data events of chunk objects, ended by [DONE]", async () => {
    const response = await post(
      '{"model":"gpt-4","stream":true,"messages":[]}',
    );
    expect(response.status).toBe(200);
    expect(response.headers.get("content-type")).toBe(
      "text/event-stream; charset=utf-8",
    );
    expect(response.headers.get("access-control-allow-origin")).toBe("*");
    expect(response.headers.get("x-request-id")).toMatch(/^req_[0-9a-f]{32}$/);
    const text = await response.text();
    expect(text.endsWith("data: [DONE]\n\n")).toBe(true);
    const chunks = text
      .split("\n\n")
      .filter((event) => event.startsWith("data: {"))
      .map((event) => JSON.parse(event.slice(6)));
    expect(chunks[0].choices[0].delta).toEqual({
      role: "assistant",
      content: "",
    });
    expect(chunks.at(-1).choices[0]).toMatchObject({
      delta: {},
      finish_reason: "stop",
    });
    expect(chunks.map((c) => c.choices[0].delta.content ?? "").join("")).toBe(
      "Hello **there**,\nfriend.",
    );
    expect(new Set(chunks.map((c) => c.id)).size).toBe(1);
    expect(chunks[0]).toMatchObject({
      object: "chat.completion.chunk",
      model: "gpt-4-0613",
    });
  });

  it("answers a CORS preflight allowing the asked-for headers", async () => {
    const response = await fetch(chatURL(), {
      method: "OPTIONS",
      headers: {
        origin: "quillet://localhost",
        "access-control-request-method": "POST",
        "access-control-request-headers":
          "authorization,content-type,openai-organization",
      },
    });
    expect(response.status).toBe(200);
    expect(response.headers.get("access-control-allow-origin")).toBe("*");
    expect(response.headers.get("access-control-allow-methods")).toContain(
      "POST",
    );
    expect(response.headers.get("access-control-allow-headers")).toBe(
      "authorization,content-type,openai-organization",
    );
  });

  it.each<[string, () => Promise<Response>, number, string]>([
    [
      "no API key",
      () => post("{}", { authorization: "" }),
      401,
      "You didn't provide an API key",
    ],
    [
      "an unknown path",
      () => post("{}", {}, `${server.baseURL}/chat/completion`),
      404,
      "Invalid URL (POST /v1/chat/completion)",
    ],
    [
      "a body that is not JSON",
      () => post("{model"),
      400,
      "We could not parse the JSON body",
    ],
  ])(
    "answers %s with the service's error object",
    async (_label, send, status, message) => {
      const response = await send();
      expect(response.status).toBe(status);
      const body = await response.json();
      expect(body.error.message).toContain(message);
      expect(body.error).toHaveProperty("type", "invalid_request_error");
    },
  );

  it("serves scripted replies in order, then the default answer, and records every request", async () => {
    server.enqueue(
      { status: 429, headers: { "retry-after-ms": "10" }, body: "slow down" },
      { status: 200, body: ["data: 1\n\n", "data: [DONE]\n\n"], chunkSize: 3 },
    );
    const first = await post("é");
    expect([
      first.status,
      first.headers.get("retry-after-ms"),
      await first.text(),
    ]).toEqual([429, "10", "slow down"]);
    expect(await (await post("{}")).text()).toBe("data: 1\n\ndata: [DONE]\n\n");
    expect((await post('{"model":"m"}')).headers.get("openai-model")).toBe("m");
    expect(
      server.requests.map(({ method, path, body }) => ({ method, path, body })),
    ).toEqual([
      { method: "POST", path: "/v1/chat/completions", body: "é" },
      { method: "POST", path: "/v1/chat/completions", body: "{}" },
      { method: "POST", path: "/v1/chat/completions", body: '{"model":"m"}' },
    ]);
    expect(server.requests[0]?.headers.authorization).toBe("Bearer sk-x");
    expect(server.requests.every((r) => r.reply === "complete")).toBe(true);
  });

  it("cuts an answer into word pieces that add up to the text", () => {
    const text = "  Two  words\n\nand more ";
    expect(answerPieces(text).join("")).toBe(text);
    expect(answerPieces(text)).toHaveLength(4);
  });
});

describe("the model list", () => {
  let today: MockServer;
  let ollama: MockServer;
  beforeAll(async () => {
    today = await createMockServer({ models: ["gpt-4o", "o4-mini"] });
    ollama = await createMockServer({
      models: ["llama3.2:latest"],
      flavour: "ollama",
      noCors: true,
    });
  });
  afterAll(async () => {
    await Promise.all([today.close(), ollama.close()]);
  });

  const chat = (at: MockServer, model: string, auth = "Bearer sk-x") =>
    fetch(`${at.baseURL}/chat/completions`, {
      method: "POST",
      body: JSON.stringify({ model, stream: true, messages: [] }),
      headers: { authorization: auth },
    });

  it("lists its ids in the OpenAI shape; without a key OpenAI answers 401, Ollama asks none", async () => {
    const listed = await fetch(`${today.baseURL}/models`, {
      headers: { authorization: "Bearer sk-x" },
    });
    expect(listed.status).toBe(200);
    const list = await listed.json();
    expect(list.object).toBe("list");
    expect(list.data.map((model: { id: string }) => model.id)).toEqual([
      "gpt-4o",
      "o4-mini",
    ]);
    expect(list.data[0]).toMatchObject({ object: "model", owned_by: "system" });
    expect((await fetch(`${today.baseURL}/models`)).status).toBe(401);
    const local = await fetch(`${ollama.baseURL}/models`);
    expect((await local.json()).data).toMatchObject([
      { id: "llama3.2:latest", owned_by: "library" },
    ]);
  });

  it.each([
    [
      "OpenAI: a retired preset",
      () => today,
      "gpt-4",
      "The model `gpt-4` does not exist or you do not have access to it.",
      "model_not_found",
    ],
    [
      "Ollama: a model it has not pulled",
      () => ollama,
      "gpt-3.5-turbo",
      'model "gpt-3.5-turbo" not found, try pulling it first',
      null,
    ],
  ])(
    "%s answers 404 with its own error; a listed id streams",
    async (_, at, model, message, code) => {
      const refused = await chat(at(), model);
      expect(refused.status).toBe(404);
      expect((await refused.json()).error).toMatchObject({ message, code });
      const listed = await chat(
        at(),
        at() === today ? "gpt-4o" : "llama3.2:latest",
      );
      expect(listed.status).toBe(200);
      expect(await listed.text()).toContain("data: [DONE]");
    },
  );
});

describe("the no-CORS mode, as Ollama answers an origin it does not know", () => {
  let strict: MockServer;
  beforeAll(async () => {
    strict = await createMockServer({ noCors: true });
  });
  afterAll(async () => {
    await strict.close();
  });

  it.each<[string, RequestInit]>([
    [
      "a preflight",
      {
        method: "OPTIONS",
        headers: { "access-control-request-method": "POST" },
      },
    ],
    ["a request from a page", { method: "POST", body: "{}" }],
  ])("refuses %s with 403 and no CORS headers", async (_label, init) => {
    const response = await fetch(`${strict.baseURL}/chat/completions`, {
      ...init,
      headers: { ...init.headers, origin: "quillet://localhost" },
    });
    expect(response.status).toBe(403);
    expect(
      [...response.headers.keys()].filter((name) =>
        name.startsWith("access-control-"),
      ),
    ).toEqual([]);
  });

  it("streams to a client that sends no origin, without CORS headers", async () => {
    strict.enqueue({ status: 500, body: "down" });
    const failed = await fetch(`${strict.baseURL}/chat/completions`, {
      method: "POST",
    });
    const response = await fetch(`${strict.baseURL}/chat/completions`, {
      method: "POST",
      body: '{"model":"gpt-4"}',
      headers: { authorization: "Bearer sk-x" },
    });
    expect([failed.status, response.status]).toEqual([500, 200]);
    for (const headers of [failed.headers, response.headers])
      expect(
        [...headers.keys()].filter((name) =>
          name.startsWith("access-control-"),
        ),
      ).toEqual([]);
    expect(await response.text()).toContain("data: [DONE]");
  });
});
