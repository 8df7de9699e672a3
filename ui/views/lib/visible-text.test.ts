import { expect, test } from "vitest";

import { visibleText } from "./visible-text";

test.each([
  ["plain ids stay as they are", "llama3.2:latest", "llama3.2:latest"],
  ["markup is only text", "<b>x</b>", "<b>x</b>"],
  [
    "line breaks, NUL, escape and DEL show as pictures",
    "a\nb\u0000\u001b\u007f",
    "a\u240ab\u2400\u241b\u2421",
  ],
  [
    "direction overrides and zero-width marks show",
    "gpt\u202e4\u200b",
    "gpt\ufffd4\ufffd",
  ],
])("%s", (_, id, shown) => {
  expect(visibleText(id)).toBe(shown);
});
