// @vitest-environment happy-dom
import { render } from "preact";
import { describe, expect, test } from "vitest";

import { MarkdownView } from "../MarkdownView";
import { limitNesting, NESTING_LIMITS } from "../nestingLimit";

const DEEP = 10_000;
// Hostile inputs take seconds here without the limits (minutes for some); with them, each
// renders well inside the test's time-out.
const HOSTILE_TIMEOUT_MS = 120_000;

function draw(content: string): HTMLElement {
  const root = document.createElement("div");
  render(<MarkdownView content={content} />, root);
  return root;
}

function depthOf(root: Element, selector: string): number {
  let depth = 0;
  for (
    let element = root.querySelector(selector);
    element;
    element = element.querySelector(selector)
  )
    depth++;
  return depth;
}

describe("nesting past the limits renders, shallower", () => {
  test.each([
    ["block quotes", ">".repeat(DEEP) + " x", "blockquote"],
    [
      "spaced block quotes",
      "> ".repeat(DEEP) + "x\n" + "> ".repeat(DEEP) + "y",
      "blockquote",
    ],
    ["list items on one line", "- ".repeat(DEEP) + "x", "li"],
    // Inside a list item a line indented four or more still opens containers.
    [
      "list items on an indented line",
      "- - a\n    " + "- ".repeat(16_000) + "x",
      "li",
      2,
    ],
    [
      "block quotes on an indented line",
      "- a\n\t" + "> ".repeat(DEEP) + "x",
      "blockquote",
    ],
  ])(
    "%s",
    (_, content, selector, opened = 0) => {
      const root = draw(content);
      expect(root.querySelector("[data-plain-answer]")).toBeNull();
      expect(depthOf(root, selector)).toBe(
        NESTING_LIMITS.containersPerLine + opened,
      );
      expect(root.textContent).toContain("x");
    },
    HOSTILE_TIMEOUT_MS,
  );

  test.each([
    ["emphasis runs", "*".repeat(DEEP) + "a" + "*".repeat(DEEP)],
    ["nested emphasis", "*a ".repeat(DEEP) + "b" + " c*".repeat(DEEP)],
    ["nested brackets", "[".repeat(DEEP) + "a" + "]".repeat(DEEP)],
    ["nested images", "![".repeat(DEEP) + "b" + "](u)".repeat(DEEP)],
    // One cell is parsed like a paragraph: 32 rows of 256 nested images, 48 KB.
    [
      "nested images in table cells",
      "| a |\n|---|" +
        ("\n| " + "![".repeat(256) + "b" + "](u)".repeat(256) + " |").repeat(
          32,
        ),
    ],
  ])(
    "%s show as plain text in a code block",
    (_, content) => {
      const root = draw(content);
      expect(root.querySelectorAll("pre")).toHaveLength(1);
      expect(root.querySelector("pre")!.textContent).toBe(content + "\n");
    },
    HOSTILE_TIMEOUT_MS,
  );

  test("a fence closed by one of its own length ends there: the paragraph after it is capped", () => {
    const marks = "[".repeat(NESTING_LIMITS.inlineMarksPerParagraph + 1);
    const root = draw("````\ncode\n````\n\n" + marks + "\n");
    const blocks = [...root.querySelectorAll("pre")].map(
      (pre) => pre.textContent,
    );
    expect(blocks).toEqual(["code\n", marks + "\n"]);
  });

  test("ordinary answers pass the limits untouched", () => {
    const answer =
      "> quote\n> > nested\n\n- a\n  - b\n\n**bold** _em_ [link](u) ~~s~~\n\n* * *\n";
    expect(limitNesting(answer)).toBe(answer);
    const thematicBreak = "* ".repeat(40) + "\n";
    expect(limitNesting(thematicBreak)).toBe(thematicBreak);
    const codeFull = "```\n" + "**".repeat(1000) + "\n```\n";
    expect(limitNesting(codeFull)).toBe(codeFull);
    const bigTable =
      "| a | b |\n|---|---|\n" + "| **x** | [y](z) |\n".repeat(500);
    expect(limitNesting(bigTable)).toBe(bigTable);
    const richTable =
      "| a | b | c | d | e | f | g | h |\n" +
      "|---|---|---|---|---|---|---|---|\n" +
      ("| **x** ".repeat(8) + "|\n").repeat(300);
    expect(limitNesting(richTable)).toBe(richTable);
  });
});

describe("tables are bounded by the cells they draw", () => {
  const table = (columns: number, rows: number) =>
    `|${"a|".repeat(columns)}\n|${"-|".repeat(columns)}\n${"b\n".repeat(rows)}`;

  test(
    "a 6 KB table of a thousand columns and rows shows as its text",
    () => {
      const source = table(1000, 1000);
      const root = draw("Before\n\n" + source + "\nAfter");
      expect(root.querySelector("table")).toBeNull();
      expect(root.querySelectorAll("*").length).toBeLessThan(10);
      // The table's lines as written.
      expect(root.querySelector("pre")!.textContent).toBe(source);
      expect(root.textContent).toContain("After");
      expect(root.querySelector("p")!.textContent).toBe("Before");
    },
    HOSTILE_TIMEOUT_MS,
  );

  test("a table at the limit draws every cell", () => {
    const side = Math.sqrt(NESTING_LIMITS.tableCells);
    const root = draw(table(side, side - 1));
    expect(root.querySelectorAll("td, th")).toHaveLength(side * side);
  });
});

describe("large and unusual answers", () => {
  test(
    "a 1 MB answer with long unbroken words and code lines renders",
    () => {
      const word = "x".repeat(50_000);
      const unit = `Para ${word}\n\n\`\`\`\n${"y".repeat(50_000)}\n\`\`\`\n\n- item\n\n`;
      const content = unit.repeat(Math.ceil(1_000_000 / unit.length));
      const root = draw(content);
      expect(root.querySelectorAll("pre")).toHaveLength(
        Math.ceil(1_000_000 / unit.length),
      );
      expect(root.textContent!.length).toBeGreaterThan(1_000_000 - 10_000);
    },
    HOSTILE_TIMEOUT_MS,
  );

  test("emoji and right-to-left text keep their characters", () => {
    const content = "مرحبا 👋🏽 שלום\n\n1. ‏עברית‎ 🇫🇷\n";
    const root = draw(content);
    expect(root.querySelector("p")!.textContent).toBe("مرحبا 👋🏽 שלום");
    expect(root.querySelector("li")!.textContent).toBe("‏עברית‎ 🇫🇷");
  });
});

test("an answer full of raw HTML and script addresses yields nothing that can run", () => {
  const content = [
    "<script>alert(1)</script>",
    '<img src=x onerror="alert(1)">',
    "<iframe srcdoc='<script>alert(1)</script>'></iframe>",
    "<style>*{display:none}</style> <svg onload=alert(1)>",
    "[a](javascript:alert(1)) [b](  JAVASCRIPT:alert(1)) [c](data:text/html,<script>alert(1)</script>)",
    "![i](javascript:alert(1)) ![j](vbscript:x) <javascript:alert(1)> [k](\\javascript:alert(1))",
    "[l][r] [m](java&#x09;script:alert(1)) [n](&#106;avascript:alert(1))",
    "",
    "[r]: javascript:alert(1)",
  ].join("\n\n");
  const root = draw(content);
  expect(
    root.querySelectorAll("script, iframe, style, svg, object, embed"),
  ).toHaveLength(0);
  for (const element of root.querySelectorAll("*")) {
    for (const attribute of element.attributes) {
      expect(attribute.name.startsWith("on")).toBe(false);
      if (attribute.name === "href" || attribute.name === "src") {
        expect(attribute.value).not.toMatch(/^\s*[a-z%0-9]*script|^\s*data:/i);
      }
    }
  }
  expect(root.querySelectorAll("a").length).toBeGreaterThan(5);
});
