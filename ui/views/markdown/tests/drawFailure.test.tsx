// @vitest-environment happy-dom
import { render } from "preact";
import { expect, test, vi } from "vitest";

import { MarkdownView } from "../MarkdownView";
import { PLAIN_NOTICES } from "../PlainAnswer";

const BREAKS_THE_RENDERER = "a block the renderer throws on";

// The renderer itself is real; it only fails on one text, as an unknown fault would.
vi.mock("../markdownPipeline", async (original) => {
  const pipeline = await original<typeof import("../markdownPipeline")>();
  return {
    ...pipeline,
    renderTree: (tree: Parameters<typeof pipeline.renderTree>[0]) => {
      if (JSON.stringify(tree).includes(BREAKS_THE_RENDERER))
        throw new RangeError("Maximum call stack size exceeded");
      return pipeline.renderTree(tree);
    },
  };
});

test("an answer whose Markdown throws while drawn shows as plain text, and later answers draw", async () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const content = `# Title\n\n${BREAKS_THE_RENDERER}\n\n- item`;
  const failed = document.createElement("div");
  render(<MarkdownView content={content} />, failed);
  // The boundary draws again on the next turn of the event loop.
  await new Promise((settled) => setTimeout(settled));
  const notice = failed.querySelector("[data-plain-answer]");
  expect(notice?.getAttribute("data-notice")).toBe(PLAIN_NOTICES.failed);
  expect(notice?.nextElementSibling?.textContent).toBe(content);
  expect(failed.querySelector("h1")).toBeNull();
  expect(errors).toHaveBeenCalled();

  const next = document.createElement("div");
  render(<MarkdownView content="# Title" />, next);
  expect(next.querySelector("h1")?.textContent).toBe("Title");
  errors.mockRestore();
});
