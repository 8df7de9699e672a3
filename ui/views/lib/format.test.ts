import { expect, test } from "vitest";

import { formatTimeOfDay } from "./format";

test.each([
  ["a time of day", Date.UTC(2024, 0, 1, 9, 5), /^\d\d:\d5$/],
  ["past what a date holds", 1e16, /^$/],
  ["not a number", Number.NaN, /^$/],
  ["a text edited in by hand", "09:05" as unknown as number, /^$/],
])("%s", (_, created, shown) => {
  expect(formatTimeOfDay(created, "en-GB")).toMatch(shown);
});
