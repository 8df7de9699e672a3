import { expect, test } from "vitest";

import { visibleText } from "./visible-text";

test.each([
  ["plain ids stay as they are", "llama3.2:latest", "llama3.2:latest"],
  ["markup is only text", "<b>x</b>", "<b>x</b>"],
  [
    "line breaks, NUL, escape, DEL and C1 show",
    "a\nb\u0000\u001b\u007f\u0085",
    "a\ufffdb\ufffd\ufffd\ufffd\ufffd",
  ],
  [
    "direction overrides and zero-width marks show",
    "gpt\u202e4\u200b",
    "gpt\ufffd4\ufffd",
  ],
])("%s", (_, id, shown) => {
  expect(visibleText(id)).toBe(shown);
});
