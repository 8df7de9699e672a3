// @vitest-environment happy-dom
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";

import { MarkdownView } from "../MarkdownView";
import {
  canonicalMarkup,
  everyPrefix,
  firstStreamingMismatch,
  htmlOf,
  wholeRenderHtml,
} from "./domRender";

// Each folder holds an answer (`input.md`) and the markup it must give (`expected.html`).
const FIXTURES = join(import.meta.dirname, "fixtures");
const names = readdirSync(FIXTURES).sort();

function read(name: string, file: string): string {
  return readFileSync(join(FIXTURES, name, file), "utf8");
}

describe.each(names)("%s", (name) => {
  const input = read(name, "input.md");
  const expected = canonicalMarkup(
    read(name, "expected.html").replace(/\n$/, ""),
  );

  test("renders the expected tree", () => {
    expect(htmlOf(<MarkdownView content={input} />)).toBe(expected);
    expect(wholeRenderHtml(input)).toBe(expected);
  });

  test("streamed one character at a time, equals a full render at every prefix", () => {
    expect(firstStreamingMismatch(input, everyPrefix(input))).toBeNull();
  });
});
