import { afterAll, beforeAll, describe, expect, test } from "vitest";

import type { ChatMessage } from "./chat-message";
import { conversationMarkdown, exportFileName } from "./conversation-markdown";

// A zone far from UTC, off by half an hour, so a time written in UTC or rounded to the hour
// shows; Node reads a changed TZ at once.
const previousZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Asia/Kolkata";
});
afterAll(() => {
  process.env.TZ = previousZone;
});

// 2026-12-15 03:35 UTC is 09:05 in Kolkata; 2026-12-31 20:00 UTC is already 1 January there.
const morning = Date.UTC(2026, 11, 15, 3, 35);
const newYear = Date.UTC(2026, 11, 31, 20, 0);

const entry = (fields: Partial<ChatMessage>): ChatMessage => ({
  created: morning,
  model: "gpt-4",
  role: "assistant",
  content: "",
  state: "done",
  ...fields,
});

describe("conversationMarkdown", () => {
  test.each([
    [
      "an empty conversation is the title alone",
      [],
      "# Quillet conversation\n",
    ],
    [
      "a user entry and an answer, content exactly as stored",
      [
        entry({ role: "user", content: "Hi *there*\n  two  spaces" }),
        entry({
          created: morning + 60_000,
          content: "# A heading\n\n```js\nlet x;\n```",
        }),
      ],
      "# Quillet conversation\n\n" +
        "## User · 2026-12-15 09:05\n\nHi *there*\n  two  spaces\n\n" +
        "## Assistant · 2026-12-15 09:06\n\n# A heading\n\n```js\nlet x;\n```\n",
    ],
    [
      "a failed answer with what it had received, and one with nothing",
      [
        entry({ state: "error", content: "Half an", status: "Network error" }),
        entry({ created: newYear, state: "error", status: "401 Unauthorized" }),
      ],
      "# Quillet conversation\n\n" +
        "## Assistant · 2026-12-15 09:05 · failed\n\nHalf an\n\nError: Network error\n\n" +
        "## Assistant · 2027-01-01 01:30 · failed\n\nError: 401 Unauthorized\n",
    ],
    [
      "an answer that ended with no content keeps its heading; foreign items are left out",
      [{ created: "x" }, null, entry({ state: "length" }), 7],
      "# Quillet conversation\n\n## Assistant · 2026-12-15 09:05\n",
    ],
  ])("%s", (_name, entries, expected) => {
    expect(conversationMarkdown(entries)).toBe(expected);
  });
});

test("the proposed file name carries the local date", () => {
  expect(exportFileName(newYear)).toBe("Quillet conversation 2027-01-01.md");
});
