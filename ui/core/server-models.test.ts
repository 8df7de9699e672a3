// How often the model list asks the server, and what it shows meanwhile.

import { describe, expect, test } from "vitest";

import type { ModelListOptions } from "../client";
import { ASK_AGAIN_AFTER_MS, ServerModelsCache } from "./server-models";

/** A cache over a list function whose answers the test gives by hand, on a clock it moves. */
function cacheUnderTest() {
  const asked: {
    options: ModelListOptions;
    answer: (ids: string[]) => void;
    fail: (e: Error) => void;
  }[] = [];
  let time = 1_000_000;
  let notified = 0;
  const cache = new ServerModelsCache(
    (options) =>
      new Promise((resolve, reject) =>
        asked.push({ options, answer: resolve, fail: reject }),
      ),
    () => time,
  );
  cache.subscribe(() => notified++);
  return {
    cache,
    asked,
    notifications: () => notified,
    pass: (ms: number) => void (time += ms),
  };
}

const local = { baseURL: "http://127.0.0.1:11434/v1", apiKey: "" };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the server's models", () => {
  test("are asked once a minute per server and key; a list stays shown while asked again", async () => {
    const { cache, asked, notifications, pass } = cacheUnderTest();
    expect(cache.ask(local)).toEqual({ state: "pending" });
    expect(cache.ask(local)).toEqual({ state: "pending" });
    asked[0]!.answer(["llama3.2:latest"]);
    await settle();
    expect(notifications()).toBe(1);
    pass(ASK_AGAIN_AFTER_MS - 1);
    expect(cache.ask(local)).toEqual({
      state: "listed",
      ids: ["llama3.2:latest"],
    });
    expect(asked).toHaveLength(1);

    // Another key is another set of models.
    cache.ask({ ...local, apiKey: "sk-other" });
    expect(asked).toHaveLength(2);

    pass(1);
    expect(cache.ask(local)).toEqual({
      state: "listed",
      ids: ["llama3.2:latest"],
    });
    expect(asked).toHaveLength(3);
    asked[2]!.answer(["llama3.2:latest", "qwen3:8b"]);
    await settle();
    expect(cache.ask(local)).toEqual({
      state: "listed",
      ids: ["llama3.2:latest", "qwen3:8b"],
    });
  });

  test("a failure is shown with its reason, and an answer overtaken by a later ask is dropped", async () => {
    const { cache, asked, pass } = cacheUnderTest();
    cache.ask(local);
    pass(ASK_AGAIN_AFTER_MS);
    cache.ask(local);
    asked[1]!.fail(new Error("404 Invalid URL (GET /v1/models)"));
    asked[0]!.answer(["late"]);
    await settle();
    expect(cache.ask(local)).toEqual({
      state: "failed",
      reason: "404 Invalid URL (GET /v1/models)",
    });
    expect(asked).toHaveLength(2);
  });
});
