import { describe, expect, test } from "vitest";

import { findPreset, modelLabel, preset, sendModel } from "./presets";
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

  test.each([
    ["absent", null, { id: "gpt-3.5-turbo", maxTokens: 4096 }, "Unknown model"],
    ["blank", "  ", { id: "gpt-3.5-turbo", maxTokens: 4096 }, "Unknown model"],
    [
      "not a text",
      4,
      { id: "gpt-3.5-turbo", maxTokens: 4096 },
      "Unknown model",
    ],
    ["a preset", "gpt-4", { id: "gpt-4", maxTokens: 4096 }, "GPT-4"],
    ["a listed or typed id", "gpt-4o", { id: "gpt-4o" }, "gpt-4o"],
    [
      "the composer's default, once stored",
      "gpt-3.5-turbo-1106",
      { id: "gpt-3.5-turbo-1106" },
      "gpt-3.5-turbo-1106",
    ],
  ])(
    "stored model %s: what a send uses and what the composer shows",
    (_, stored, sent, label) => {
      const chosen = sendModel(stored);
      expect({ id: chosen.id, maxTokens: chosen.maxTokens }).toStrictEqual({
        maxTokens: undefined,
        ...sent,
      });
      if (chosen.maxTokens === undefined)
        expect([chosen.inputCost, chosen.outputCost]).toEqual([0, 0]);
      else expect(chosen).toBe(findPreset(chosen.id));
      expect(modelLabel(stored)).toBe(label);
    },
  );
});
