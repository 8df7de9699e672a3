// Recorded-style streams of several services, served by the mock service: each folder holds
// the body (`body.sse`), the chunks it must give (`chunks.json`) and, when the stream must fail,
// the name of the failure's kind (`failure.txt`).

import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  createMockServer,
  type MockServer,
} from "../../../tools/mock-openai/server.js";
import { ChatClient } from "../chat-client";
import { smallRequest } from "./helpers";

const FIXTURES = join(import.meta.dirname, "fixtures", "streams");
const READ_SIZE = 64;

let server: MockServer;

beforeAll(async () => {
  server = await createMockServer();
});
afterAll(async () => {
  await server.close();
});

describe("recorded streams", () => {
  it.each(readdirSync(FIXTURES))("%s", async (name) => {
    const folder = join(FIXTURES, name);
    const failurePath = join(folder, "failure.txt");
    const expectedFailure = existsSync(failurePath)
      ? readFileSync(failurePath, "utf8").trim()
      : undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    server.enqueue({
      body: readFileSync(join(folder, "body.sse")),
      chunkSize: READ_SIZE,
    });

    const client = new ChatClient({ baseURL: server.baseURL, apiKey: "k" });
    const chunks: unknown[] = [];
    let failure: unknown;
    try {
      for await (const chunk of await client.createChatCompletionStream(
        smallRequest(),
      )) {
        chunks.push(chunk);
      }
    } catch (error) {
      failure = error;
    }

    expect(chunks).toEqual(
      JSON.parse(readFileSync(join(folder, "chunks.json"), "utf8")),
    );
    expect((failure as Error | undefined)?.constructor.name).toBe(
      expectedFailure,
    );
    vi.restoreAllMocks();
  });
});
