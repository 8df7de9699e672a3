import { describe, expect, test } from "vitest";

import type { ChatMessage } from "./chat-message";
import {
  countMatches,
  findCountText,
  findInEntries,
  findPattern,
  matchAt,
  nearestMatch,
} from "./find-matches";

const entry = (
  created: number,
  content: string,
  extra: Partial<ChatMessage> = {},
): ChatMessage => ({
  created,
  model: "gpt-4",
  role: "assistant",
  content,
  state: "done",
  ...extra,
});

describe("matching one text", () => {
  test.each([
    { label: "ignores case", text: "Fox fox FOX", query: "fox", count: 3 },
    { label: "query in capitals", text: "fox", query: "FOX", count: 1 },
    { label: "matches do not overlap", text: "aaaa", query: "aa", count: 2 },
    {
      label: "pattern characters are plain text",
      text: "a.b a*b (x) [y] {z} ^$|\\/ a.b",
      query: "a.b",
      count: 2,
    },
    {
      label: "a backslash and brackets",
      text: "x\\[y]",
      query: "\\[y]",
      count: 1,
    },
    {
      label: "beyond Latin",
      text: "Straße STRASSE Ärger ärger",
      query: "ärger",
      count: 2,
    },
    {
      label: "a table's bars are plain text",
      text: "| a|b | ab |",
      query: "a|b",
      count: 1,
    },
    { label: "a lone surrogate", text: "a\ud800b", query: "\ud800", count: 1 },
    { label: "no match", text: "fox", query: "dog", count: 0 },
    {
      label: "longer than the text",
      text: "fox",
      query: "x".repeat(10_000),
      count: 0,
    },
  ])("$label", ({ text, query, count }) => {
    expect(countMatches(text, findPattern(query)!)).toBe(count);
  });

  test("an empty query searches nothing", () => {
    expect(findPattern("")).toBeUndefined();
    expect(findInEntries([entry(1, "anything")], "")).toMatchObject({
      total: 0,
      hits: [],
    });
  });
});

describe("matching the conversation", () => {
  const list = [
    entry(10, "the fox"),
    entry(11, "nothing here", { role: "user" }),
    entry(12, "fox FOX", { state: "error", status: "Fox failed" }),
    entry(13, "fox and fox and fox"),
  ];

  test("counts every entry's shown text, an error entry's by its error text", () => {
    const result = findInEntries(list, "fox");
    expect(result.total).toBe(5);
    expect(result.hits).toEqual([
      { index: 0, created: 10, count: 1, before: 0 },
      { index: 2, created: 12, count: 1, before: 1 },
      { index: 3, created: 13, count: 3, before: 2 },
    ]);
  });

  test("numbers every match in list order", () => {
    const result = findInEntries(list, "fox");
    expect(
      [0, 1, 2, 3, 4].map((n) => {
        const place = matchAt(result, n)!;
        return [place.created, place.occurrence];
      }),
    ).toEqual([
      [10, 0],
      [12, 0],
      [13, 0],
      [13, 1],
      [13, 2],
    ]);
    expect([-1, 5, 0.5].map((n) => matchAt(result, n))).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
  });

  test("a new query starts at the first match from where the user reads, else the last one", () => {
    const result = findInEntries(list, "fox");
    expect([0, 1, 3].map((index) => nearestMatch(result, index))).toEqual([
      0, 1, 2,
    ]);
    // Every match above where the user reads: the nearest is the last of them.
    expect(nearestMatch(result, 4)).toBe(4);
    expect(nearestMatch(findInEntries(list, "the fox"), 2)).toBe(0);
  });

  test("an entry that changed is counted again", () => {
    const streaming = entry(20, "fox");
    expect(findInEntries([streaming], "fox").total).toBe(1);
    const grown = { ...streaming, content: "fox fox" };
    expect(findInEntries([grown], "fox").total).toBe(2);
    expect(findInEntries([streaming], "fo").total).toBe(1);
  });

  test("the count beside the field", () => {
    const result = findInEntries(list, "fox");
    expect(findCountText(result, 2)).toBe("3 of 5");
    expect(findCountText(findInEntries(list, "dog"), 0)).toBe("No results");
    expect(findCountText(findInEntries(list, ""), 0)).toBe("");
  });
});
