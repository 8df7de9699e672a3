import { describe, expect, test } from "vitest";

import { isChatMessage } from "./chat-message";

const entry = {
  created: 1_700_000_000_000,
  model: "gpt-4",
  role: "assistant",
  content: "An answer.",
  state: "done",
  id: "chatcmpl-1",
  tokenCount: 3,
  tokenCost: 0.000006,
};

describe("entries the views can draw", () => {
  test.each([
    ["a complete answer", entry],
    [
      "a user entry without the optional fields",
      {
        ...entry,
        role: "user",
        id: undefined,
        tokenCount: undefined,
        tokenCost: undefined,
      },
    ],
    [
      "an error entry with its status",
      { ...entry, state: "error", status: "Bad key" },
    ],
    ["the earliest time a date holds", { ...entry, created: -8.64e15 }],
  ])("%s", (_, value) => {
    expect(isChatMessage(value)).toBe(true);
  });

  test.each([
    ["a cost written as a text", { tokenCost: "0.1" }],
    ["a cost that is an object", { tokenCost: {} }],
    ["a count written as a text", { tokenCount: "3" }],
    ["a count that is null", { tokenCount: null }],
    ["a time past what a date holds", { created: 1e16 }],
    ["a time written as a text", { created: "1700000000000" }],
    ["no model", { model: undefined }],
    ["an unknown state", { state: "pending" }],
    ["an unknown role", { role: "system" }],
    ["content that is no text", { content: ["a"] }],
    ["a status that is no text", { status: 404 }],
    ["an id that is no text", { id: 7 }],
  ])("not %s", (_, change) => {
    expect(isChatMessage({ ...entry, ...change })).toBe(false);
  });

  test.each([null, 7, "entry", []])("not %j", (value) => {
    expect(isChatMessage(value)).toBe(false);
  });
});
