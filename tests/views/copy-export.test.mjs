// The copy button of code blocks and the export item, against the stand-in host: what reaches
// the host, and that the button is reachable without a pointer.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import {
  conversation,
  entry,
  hostCalls,
  startBrowser,
  styleOf,
} from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const t0 = Date.UTC(2024, 0, 1, 9, 5); // the browser runs in UTC
const question = entry(t0, "user", "Two blocks, please");
const answer = entry(
  t0 + 1,
  "assistant",
  "First:\n\n```sh\necho one\n```\n\nSecond:\n\n    indented two\n",
);
const failed = entry(t0 + 2, "assistant", "", {
  state: "error",
  status: "Network error",
});

test("Tab reaches each code block's button, which shows and copies that block's code alone", async () => {
  const page = await browser.open(conversation([question, answer]));
  const buttons = `[data-created="${answer.created}"] pre [data-code-copy]`;
  await page.waitForSelector(buttons);
  assert.equal(await styleOf(page, buttons, "opacity"), "0");

  // Forward from the top of the window, as far as the first block's button.
  const focused = () =>
    page.evaluate(() => document.activeElement?.getAttribute("aria-label"));
  for (
    let presses = 0;
    presses < 20 && (await focused()) !== "Copy code";
    presses++
  )
    await page.keyboard.press("Tab");
  assert.equal(await focused(), "Copy code");
  await page.waitForFunction(
    () => getComputedStyle(document.activeElement).opacity === "1",
  );
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  assert.deepEqual(
    (await hostCalls(page, "clipboard.write")).map((call) => call.args),
    [{ text: "echo one" }, { text: "indented two" }],
  );
  // A copied block's button says so.
  await page.waitForSelector(`${buttons}[aria-label="Copied"]`);
  await page.close();
});

test("Export conversation… hands the host the conversation as Markdown and a dated name", async () => {
  const page = await browser.open(conversation([question, answer, failed]));
  await page.click(`[data-created="${question.created}"] .h-14`, {
    button: "right",
  });
  await page.click(
    '[data-context-menu][data-open="true"] >> text=Export conversation…',
  );
  await page.waitForFunction(() =>
    window.__hostCalls.some((call) => call.name === "conversation.export"),
  );
  const [{ args }] = await hostCalls(page, "conversation.export");
  assert.match(
    args.suggestedName,
    /^Quillet conversation \d{4}-\d\d-\d\d\.md$/,
  );
  assert.equal(
    args.contents,
    "# Quillet conversation\n\n" +
      "## User · 2024-01-01 09:05\n\nTwo blocks, please\n\n" +
      `## Assistant · 2024-01-01 09:05\n\n${answer.content}\n\n` +
      "## Assistant · 2024-01-01 09:05 · failed\n\nError: Network error\n",
  );
  await page.close();
});
