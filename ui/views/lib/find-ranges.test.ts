// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";

import { findPattern } from "../../core/find-matches";
import { matchRanges } from "./find-ranges";

function rangesIn(html: string, query: string) {
  const root = document.createElement("div");
  root.innerHTML = html;
  return matchRanges(root, findPattern(query)!).map((range) =>
    range.toString(),
  );
}

describe("the drawn matches of an entry", () => {
  test.each([
    {
      label: "one text node",
      html: "Fox and fox",
      query: "fox",
      found: ["Fox", "fox"],
    },
    {
      label: "across inline elements and empty nodes",
      html: "<p>see <a>ht</a><b></b>tps://x</p><p>HTTPS</p>",
      query: "see https",
      found: ["see https"],
    },
    {
      label: "ending exactly at a node's end, then the next node",
      html: "<em>ab</em><em>ab</em>",
      query: "ab",
      found: ["ab", "ab"],
    },
    {
      label: "nothing drawn matches",
      html: "<pre><code>x</code></pre>",
      query: "y",
      found: [],
    },
  ])("$label", ({ html, query, found }) => {
    expect(rangesIn(html, query)).toEqual(found);
  });
});
