// The server's model list over a real socket, against the mock service's OpenAI and Ollama
// flavours and against servers that answer badly.

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { errorBody } from "../../tools/mock-openai/chunks.js";
import { modelListBody } from "../../tools/mock-openai/models.js";
import {
  createMockServer,
  type MockServer,
} from "../../tools/mock-openai/server.js";
import { CLIENT_MESSAGES, MODEL_LIST_LIMITS } from "./limits";
import { listServerModels } from "./model-list";
import { deadBaseURL, failureOf } from "./tests/helpers";

let openai: MockServer;
let ollama: MockServer;
beforeAll(async () => {
  [openai, ollama] = await Promise.all([
    createMockServer({ models: ["o4-mini", "gpt-4o", "gpt-10", "gpt-4.1"] }),
    createMockServer({ models: ["llama3.2:latest"], flavour: "ollama" }),
  ]);
});
afterAll(async () => {
  await Promise.all([openai.close(), ollama.close()]);
});

const messageOf = async (promise: Promise<unknown>) =>
  ((await failureOf(promise)) as Error).message;

describe("the server's model list", () => {
  it("asks GET <base URL>/models with the chat's credentials and sorts the ids", async () => {
    const ids = await listServerModels({
      baseURL: `${openai.baseURL}/`,
      apiKey: "sk-list",
      organization: "org-list",
    });
    expect(ids).toEqual(["gpt-4.1", "gpt-4o", "gpt-10", "o4-mini"]);
    const asked = openai.requests.at(-1)!;
    expect([asked.method, asked.path]).toEqual(["GET", "/v1/models"]);
    expect(asked.headers).toMatchObject({
      authorization: "Bearer sk-list",
      "openai-organization": "org-list",
      accept: "application/json",
    });
  });

  it("sends no credential without a key: a local server lists anyway, OpenAI says why not", async () => {
    expect(
      await listServerModels({ baseURL: ollama.baseURL, apiKey: "" }),
    ).toEqual(["llama3.2:latest"]);
    expect(ollama.requests.at(-1)!.headers.authorization).toBeUndefined();
    expect(
      await messageOf(
        listServerModels({ baseURL: openai.baseURL, apiKey: "" }),
      ),
    ).toMatch(/^401 You didn't provide an API key/);
  });

  const hostile = [
    "<img src=x onerror=alert(1)>",
    "x".repeat(10_000),
    "line\nbreak\u0000\u001b[31m",
  ];
  it.each([
    [
      "500 ids, in any order",
      modelListBody(
        Array.from({ length: 500 }, (_, i) => `model-${(i * 7) % 500}`),
        "openai",
      ),
      (ids: string[]) => {
        expect(ids).toHaveLength(500);
        expect(ids.slice(0, 3)).toEqual(["model-0", "model-1", "model-2"]);
        expect(ids.at(-1)).toBe("model-499");
      },
    ],
    [
      "hostile ids, kept exactly; repeats once; ids that are no text or empty left out",
      JSON.stringify({
        object: "list",
        data: [
          ...hostile.map((id) => ({ id })),
          { id: hostile[0] },
          { id: "" },
          { id: 7 },
          null,
          {},
        ],
      }),
      (ids: string[]) => expect(ids.sort()).toEqual([...hostile].sort()),
    ],
    [
      "an empty list",
      '{"object":"list","data":[]}',
      (ids: string[]) => expect(ids).toEqual([]),
    ],
  ])("reads %s", async (_, body, check) => {
    openai.enqueue({ body, headers: { "content-type": "application/json" } });
    check(await listServerModels({ baseURL: openai.baseURL, apiKey: "sk" }));
  });

  it.each([
    [
      "a server without a list (404)",
      { status: 404, body: errorBody("Invalid URL (GET /v1/models)") },
      "404 Invalid URL (GET /v1/models)",
    ],
    [
      "a failing server (500, no body)",
      { status: 500, body: "" },
      "500 status code (no body)",
    ],
    [
      "a page that is no JSON",
      { body: "<html>models</html>" },
      CLIENT_MESSAGES.notModelList,
    ],
    [
      "JSON of another shape",
      { body: '{"data":{}}' },
      CLIENT_MESSAGES.notModelList,
    ],
    [
      "a server that never answers",
      { headless: "hang" as const },
      CLIENT_MESSAGES.timeout,
    ],
    [
      "a body that stalls",
      { body: '{"object":"list","data":[', ending: "hang" as const },
      CLIENT_MESSAGES.timeout,
    ],
    [
      "a body beyond the limit",
      { body: " ".repeat(MODEL_LIST_LIMITS.maxBodyBytes + 1) },
      CLIENT_MESSAGES.modelListTooLong,
    ],
  ])("fails on %s with a text to show", async (_, reply, message) => {
    openai.enqueue(reply);
    expect(
      await messageOf(
        listServerModels({
          baseURL: openai.baseURL,
          apiKey: "sk",
          timeoutMs: 300,
        }),
      ),
    ).toBe(message);
  });

  it.each([
    [
      "nothing listening",
      async () => ({ baseURL: await deadBaseURL(), apiKey: "sk" }),
      /^Connection error\.$/,
    ],
    [
      "an address that is no URL",
      async () => ({ baseURL: "http://local host/v1", apiKey: "sk" }),
      /Invalid URL/,
    ],
    [
      "a key that cannot go in a header",
      async () => ({
        baseURL: openai.baseURL,
        apiKey: "sk-\u201cquoted\u201d",
      }),
      /^The API Key in the settings cannot be sent/,
    ],
  ])("fails on %s without asking", async (_, options, message) => {
    const asked = openai.requests.length;
    const shown = await messageOf(listServerModels(await options()));
    expect(shown).toMatch(message);
    expect(shown).not.toContain("quoted");
    expect(openai.requests.length).toBe(asked);
  });
});
