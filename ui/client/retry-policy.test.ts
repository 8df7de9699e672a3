import { describe, expect, it } from "vitest";
import {
  defaultDelayMs,
  leadingDecimal,
  mayRetry,
  retryDelayMs,
} from "./retry-policy";

const NOW = Date.UTC(2026, 0, 1, 12, 0, 0);

describe("mayRetry", () => {
  it.each<[number, Record<string, string>, boolean]>([
    [408, {}, true],
    [409, {}, true],
    [429, {}, true],
    [500, {}, true],
    [503, {}, true],
    [599, {}, true],
    [400, {}, false],
    [401, {}, false],
    [404, {}, false],
    [422, {}, false],
    [400, { "x-should-retry": "true" }, true],
    [500, { "x-should-retry": "false" }, false],
    [500, { "x-should-retry": "TRUE" }, true],
    [400, { "x-should-retry": "yes" }, false],
  ])("status %i with %j: %s", (status, headers, verdict) => {
    expect(mayRetry(status, new Headers(headers))).toBe(verdict);
  });
});

describe("leadingDecimal", () => {
  it.each<[string | null, number | undefined]>([
    ["2000", 2000],
    ["  1.5s", 1.5],
    [".25", 0.25],
    ["-3", -3],
    ["abc", undefined],
    ["", undefined],
    [null, undefined],
  ])("%j → %j", (text, value) => {
    expect(leadingDecimal(text)).toBe(value);
  });
});

describe("retryDelayMs", () => {
  const delay = (
    headers: Record<string, string> | undefined,
    retriesMade = 0,
  ) =>
    retryDelayMs({
      retriesMade,
      headers: headers && new Headers(headers),
      now: NOW,
      random: () => 0,
    });

  it.each<[string, Record<string, string> | undefined, number]>([
    ["retry-after-ms", { "retry-after-ms": "2000" }, 2000],
    [
      "retry-after-ms with trailing text and fraction",
      { "retry-after-ms": "150.5ms" },
      150.5,
    ],
    ["retry-after in seconds", { "retry-after": "3" }, 3000],
    ["retry-after with a fraction", { "retry-after": "0.25" }, 250],
    [
      "retry-after-ms 0 leaves it to retry-after",
      { "retry-after-ms": "0", "retry-after": "3" },
      3000,
    ],
    [
      "retry-after-ms wins over retry-after",
      { "retry-after-ms": "700", "retry-after": "3" },
      700,
    ],
    [
      "an unreadable retry-after-ms leaves it to retry-after",
      { "retry-after-ms": "soon", "retry-after": "2" },
      2000,
    ],
    [
      "an HTTP date ten seconds ahead",
      { "retry-after": new Date(NOW + 10_000).toUTCString() },
      10_000,
    ],
    ["60 seconds or more: default", { "retry-after": "120" }, 500],
    ["just under a minute is honoured", { "retry-after-ms": "59999" }, 59_999],
    ["exactly a minute: default", { "retry-after-ms": "60000" }, 500],
    [
      "zero everywhere: default",
      { "retry-after-ms": "0", "retry-after": "0" },
      500,
    ],
    ["negative: default", { "retry-after-ms": "-5" }, 500],
    [
      "a date in the past: default",
      { "retry-after": new Date(NOW - 5_000).toUTCString() },
      500,
    ],
    ["an unreadable date: default", { "retry-after": "tomorrow-ish" }, 500],
    ["no headers (transport failure): default", undefined, 500],
  ])("%s", (_label, headers, ms) => {
    expect(delay(headers)).toBe(ms);
  });

  it("grows the default delay per retry made and caps it at eight seconds", () => {
    expect([0, 1, 2, 3, 4, 5, 9].map((n) => defaultDelayMs(n, 0))).toEqual([
      500, 1000, 2000, 4000, 8000, 8000, 8000,
    ]);
  });

  it("jitter takes away up to a quarter, never all of it", () => {
    expect(defaultDelayMs(0, 0.999999)).toBeGreaterThan(375);
    expect(defaultDelayMs(0, 0)).toBe(500);
    expect(defaultDelayMs(1, 0.5)).toBe(875);
  });
});
