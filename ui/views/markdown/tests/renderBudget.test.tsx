// @vitest-environment happy-dom
import { render } from "preact";
import { describe, expect, test } from "vitest";

import { BlockSplitter } from "../blockSplitter";
import { MarkdownView } from "../MarkdownView";
import { PLAIN_NOTICES, PLAIN_SHOWN_IN_PART } from "../PlainAnswer";
import { RENDER_BUDGET } from "../renderBudget";

function draw(content: string, root = document.createElement("div")) {
  render(<MarkdownView content={content} />, root);
  return root;
}

/** The answer as shown without formatting: its notice, and its text as written. */
function plainShown(root: HTMLElement) {
  const notice = root.querySelector("[data-plain-answer]");
  return {
    notice: notice?.getAttribute("data-notice") ?? null,
    text: notice?.nextElementSibling?.textContent ?? null,
  };
}

describe("an answer past the element budget shows as plain text", () => {
  // An item, its paragraph and its code: three elements each.
  const items = Math.ceil(RENDER_BUDGET.elements / 3) + 1;
  const manyItems = "- a `b`\n".repeat(items);

  test.each([
    ["many list items", manyItems],
    ["many list items behind a footnote", `x[^1]\n\n[^1]: y\n\n${manyItems}`],
  ])("%s", (_, content) => {
    const root = draw(content);
    expect(plainShown(root)).toEqual({
      notice: PLAIN_NOTICES.tooLarge,
      text: content,
    });
    expect(root.querySelector("li")).toBeNull();
    // The notice is drawn by the style sheet: a find or a copy sees only the answer.
    expect(root.textContent).toBe(content);
  });

  test("a streamed answer switches to plain text when it passes the budget", () => {
    const root = draw("- a `b`\n".repeat(10));
    expect(root.querySelectorAll("li")).toHaveLength(10);
    draw(manyItems, root);
    expect(plainShown(root).notice).toBe(PLAIN_NOTICES.tooLarge);
    expect(root.querySelector("li")).toBeNull();
  });
});

test("a plain answer longer than is shown draws its start, which stays as it grows", () => {
  // Five characters, then six a paragraph: the shown start ends inside an emoji.
  const content = "abcde" + "x 👋\n\n".repeat(RENDER_BUDGET.plainChars / 5);
  const root = draw(content);
  const shown = plainShown(root);
  expect(shown.notice).toBe(PLAIN_NOTICES.tooLarge + PLAIN_SHOWN_IN_PART);
  // Cut before a character whose two halves would otherwise be parted.
  expect(shown.text).toBe(content.slice(0, RENDER_BUDGET.plainChars - 1));
  const text = root.querySelector("[data-plain-answer] + div")!.firstChild;
  draw(content + "more", root);
  expect(root.querySelector("[data-plain-answer] + div")!.firstChild).toBe(
    text,
  );
  expect(plainShown(root).text).toBe(shown.text);
});

describe("a splitter past its budget", () => {
  /** A clock that moves on by `step` ms at every reading, counting the readings. */
  function budgeted(step: number, elements: number) {
    const clock = { step, readings: 0, at: 0 };
    const now = () => {
      clock.readings++;
      return (clock.at += clock.step);
    };
    return {
      clock,
      splitter: new BlockSplitter({ parseMs: 1_000, elements, now }),
    };
  }
  // About 54 KB: four windows of the catch-up.
  const longAnswer = "A paragraph of an answer.\n\n".repeat(2_000);

  test.each([
    ["of time", 600, RENDER_BUDGET.elements],
    ["of elements", 0, 100],
  ])(
    "%s stops a long stored answer between windows, and a text that only grows is not parsed again",
    (_, step, elements) => {
      const { clock, splitter } = budgeted(step, elements);
      expect(splitter.split(longAnswer).overBudget).toBe(true);
      // Fewer readings than the answer has windows: it stopped early.
      expect(clock.readings).toBeLessThan(4);
      clock.step = 0;
      const readings = clock.readings;
      expect(splitter.split(longAnswer + "more").overBudget).toBe(true);
      expect(clock.readings).toBe(readings);
      const replaced = splitter.split("Another answer.");
      expect(replaced.overBudget).toBe(false);
      expect(replaced.blocks).toHaveLength(1);
    },
  );

  test.each([
    ["a paragraph of 500 KB", "word ".repeat(100_000)],
    ["an unclosed list of 100 KB", "- item\n".repeat(15_000)],
  ])("%s, longer than one parse may be, is not parsed", (_, content) => {
    const { splitter } = budgeted(0, Number.MAX_SAFE_INTEGER);
    expect(splitter.split(content).overBudget).toBe(true);
    expect(plainShown(draw(content)).notice).toContain(PLAIN_NOTICES.tooLarge);
  });

  test("within the budget every block is there", () => {
    const { splitter } = budgeted(0, RENDER_BUDGET.elements);
    const split = splitter.split(longAnswer);
    expect(split.overBudget).toBe(false);
    expect(split.blocks).toHaveLength(2_000);
    expect(split.elements).toBe(2_000);
  });
});
