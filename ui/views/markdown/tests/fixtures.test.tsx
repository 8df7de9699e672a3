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

// Each folder holds an answer (`input`) and the markup it must give (`expected`). The files
// carry no extension so that the formatter leaves them byte for byte as they are.
const FIXTURES = join(import.meta.dirname, "fixtures");
const names = readdirSync(FIXTURES).sort();

function read(name: string, file: string): string {
  return readFileSync(join(FIXTURES, name, file), "utf8");
}

describe.each(names)("%s", (name) => {
  const input = read(name, "input");
  const expected = canonicalMarkup(read(name, "expected").replace(/\n$/, ""));

  test("renders the expected tree", () => {
    expect(htmlOf(<MarkdownView content={input} />)).toBe(expected);
    expect(wholeRenderHtml(input)).toBe(expected);
  });

  test("streamed one character at a time, equals a full render at every prefix", () => {
    expect(firstStreamingMismatch(input, everyPrefix(input))).toBeNull();
  });
});
