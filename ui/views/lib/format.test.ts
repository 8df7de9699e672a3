import { afterEach, describe, expect, test } from "vitest";

import { formatTimeOfDay } from "./format";

// 21:05 local time, whatever the machine's time zone.
const evening = new Date(2024, 0, 1, 21, 5).getTime();

describe("formatTimeOfDay", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  test.each([
    ["en-GB", "21:05"],
    ["en-US", "09:05 PM"],
    ["de-DE", "21:05"],
    // The C locale's clock, as the host names it.
    ["en-US-u-hc-h23", "21:05"],
    // Tags the engine cannot read fall back to its own locale instead of throwing.
    ["en_GB", formatTimeOfDay(evening, undefined)],
    ["not a tag", formatTimeOfDay(evening, undefined)],
  ])("in %s", (locale, expected) => {
    expect(formatTimeOfDay(evening, locale)).toBe(expected);
  });

  test.each([
    ["past what a date holds", 1e16],
    ["not a number", Number.NaN],
    ["a text edited in by hand", "09:05" as unknown as number],
  ])("%s: the empty text", (_, created) => {
    expect(formatTimeOfDay(created, "en-GB")).toBe("");
  });

  test("follows the time locale the host reports, not the engine's language", () => {
    (globalThis as { window?: unknown }).window = {
      __QUILLET__: { metadata: { timeLocale: "en-GB" } },
    };
    expect(formatTimeOfDay(evening)).toBe("21:05");
    (globalThis as { window?: unknown }).window = {
      __QUILLET__: { metadata: { timeLocale: "en-US" } },
    };
    expect(formatTimeOfDay(evening)).toBe("09:05 PM");
  });
});
