// The exact request of a first send on a fresh installation, as the service receives it.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import { ChatClient } from "../chat-client";
import type { ChatCompletionRequest } from "../types";
import { collect } from "./helpers";

const FIRST_SEND: ChatCompletionRequest = {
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
};

const FIRST_SEND_BODY = `{
  "model": "gpt-3.5-turbo",
  "stream": true,
  "messages": [
    {
      "role": "system",
      "content": "You are a helpful assistant."
    },
    {
      "role": "assistant",
      "content": "Hello! How can I assist you?"
    },
    {
      "role": "user",
      "content": "Hi"
    },
    {
      "role": "assistant",
      "content": ""
    }
  ],
  "temperature": null,
  "max_tokens": 4096
}`;

let server: MockServer;

beforeAll(async () => {
  server = await createMockServer();
});
afterAll(async () => {
  await server.close();
});

async function send(
  options: { organization?: string | null; baseURL?: string },
  request = FIRST_SEND,
) {
  server.requests.length = 0;
  const client = new ChatClient({
    baseURL: server.baseURL,
    apiKey: "sk-abc",
    ...options,
  });
  await collect(await client.createChatCompletionStream(request));
  const [received] = server.requests;
  if (!received) throw new Error("nothing received");
  return received;
}

describe("the request as sent", () => {
  it("posts the first send's body byte for byte, with its length", async () => {
    const received = await send({ organization: null });
    expect(received.method).toBe("POST");
    expect(received.path).toBe("/v1/chat/completions");
    expect(received.body).toBe(FIRST_SEND_BODY);
    expect(received.headers["content-length"]).toBe("403");
    expect(received.headers).toMatchObject({
      accept: "application/json",
      "content-type": "application/json",
      authorization: "Bearer sk-abc",
      "user-agent": expect.stringMatching(/\/JS \d/),
      "x-quillet-lang": "js",
      "x-quillet-runtime": "node",
    });
    expect(received.headers).not.toHaveProperty("openai-organization");
  });

  it("sends an empty organisation as an empty header", async () => {
    expect(
      (await send({ organization: "" })).headers["openai-organization"],
    ).toBe("");
  });

  it("counts bytes, not characters, and writes line breaks as \\n", async () => {
    const request: ChatCompletionRequest = {
      ...FIRST_SEND,
      messages: [{ role: "user", content: "Grüße\n日本 🎉" }],
    };
    const received = await send({}, request);
    expect(received.body).toContain('"content": "Grüße\\n日本 🎉"');
    expect(Number(received.headers["content-length"])).toBe(
      Buffer.byteLength(received.body),
    );
    expect(received.body.length).toBeLessThan(Buffer.byteLength(received.body));
  });

  it("joins a base URL ending in a slash with exactly one slash", async () => {
    expect((await send({ baseURL: `${server.baseURL}/` })).path).toBe(
      "/v1/chat/completions",
    );
  });
});
