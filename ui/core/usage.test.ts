import { describe, expect, test } from "vitest";

import { findPreset, preset, sendPreset } from "./presets";
import {
  addUsage,
  formatMessageCost,
  formatTokenCount,
  formatTotalCost,
  usageOf,
} from "./usage";

describe("display formats", () => {
  test.each([
    ["nothing yet", formatTotalCost, 0, "0.0000000"],
    ["the first prompt", formatTotalCost, 9 * (0.001 / 1000), "0.0000090"],
    ["a halfway double goes up", formatTotalCost, 1 / 256, "0.0039063"],
    ["a message's cost", formatMessageCost, (0.03 / 1000) * 1000, "0.030000"],
    ["a halfway double goes up", formatMessageCost, 1 / 128, "0.007813"],
    // 0.0000035 is stored as a double just below the half.
    ["the exact double decides", formatMessageCost, 0.0000035, "0.000003"],
  ])("%s: %s(%d)", (_, format, value, shown) => {
    expect(format(value)).toBe(shown);
  });

  test("token counts are plain digits", () => {
    expect(formatTokenCount(1234567)).toBe("1234567");
  });

  test.each([
    ["a text", "0.1"],
    ["an object", {}],
    ["null", null],
  ])("values edited by hand (%s) draw as nothing, never throw", (_, value) => {
    for (const format of [formatTokenCount, formatTotalCost, formatMessageCost])
      expect(format(value as never)).toBe("");
  });
});

describe("totals", () => {
  test.each([
    ["absent", null, { token: 0, cost: 0 }],
    ["numbers", { token: 3, cost: 0.5 }, { token: 3, cost: 0.5 }],
    [
      "numbers written as texts",
      { token: "3", cost: "0.5" },
      { token: 3, cost: 0.5 },
    ],
    ["nonsense", { token: "many", cost: [] }, { token: 0, cost: 0 }],
    ["not an object", "12", { token: 0, cost: 0 }],
  ])("read from %s", (_, stored, totals) => {
    expect(usageOf(stored)).toStrictEqual(totals);
  });

  test("adding starts from the totals as they stand", () => {
    expect(addUsage({ token: 9, cost: 0.000009 }, 2, 0.000004)).toStrictEqual({
      token: 11,
      cost: 0.000009 + 0.000004,
    });
  });
});

describe("presets", () => {
  test("four rows in menu order, looked up by exact id", () => {
    expect(preset.map((row) => row.id)).toEqual([
      "gpt-4-turbo-preview",
      "gpt-4-vision-preview",
      "gpt-4",
      "gpt-3.5-turbo",
    ]);
    expect(findPreset("gpt-3.5-turbo-1106")).toBeUndefined();
    expect(findPreset("gpt-4")?.inputCost).toBe(0.03 / 1000);
  });

  test("sends fall back to gpt-3.5-turbo for an absent or unknown model", () => {
    expect(sendPreset(null).id).toBe("gpt-3.5-turbo");
    expect(sendPreset("gpt-9").id).toBe("gpt-3.5-turbo");
    expect(sendPreset("gpt-4").id).toBe("gpt-4");
  });
});
