import { describe, expect, test } from "vitest";

import { formatHundredths } from "./format";
import { listOffset, menuLeft } from "./placement";

describe("menuLeft", () => {
  test.each([
    // x, width, window, left
    [100, 200, 1024, 100],
    [808, 200, 1024, 808], // ends exactly 16 px short: stays
    [809, 200, 1024, 808],
    [1000, 200, 1024, 808],
    [0, 2000, 1024, -992], // wider than the window: its right end is what stays inside
  ])("pointer %d, menu %d wide, window %d → %d", (x, width, window, left) => {
    expect(menuLeft(x, width, window)).toBe(left);
  });
});

describe("listOffset", () => {
  test.each([
    [300, 224, 1024, 0],
    [800, 224, 1024, 0],
    [900, 224, 1024, -100],
  ])(
    "wrapper right %d, list %d, window %d → %d",
    (right, width, window, offset) => {
      expect(listOffset(right, width, window)).toBe(offset);
    },
  );
});

describe("formatHundredths", () => {
  test.each([
    [1, "1"],
    [0.5, "0.5"],
    [1.25, "1.25"],
    [0.01, "0.01"],
    [2, "2"],
    [0.1 + 0.2, "0.3"],
    [0.29, "0.29"],
    [1.1500000000000001, "1.15"],
  ])("%d → %s", (value, text) => {
    expect(formatHundredths(value)).toBe(text);
  });
});
