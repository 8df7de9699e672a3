// The window by keyboard: Tab reaches only what is shown and every stop shows the focus; the
// settings dialog holds the focus; menus and panels open from the keyboard and give it back.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  conversation,
  entry,
  hostCalls,
  startBrowser,
} from "./lib/browser.mjs";
import { walkTabOrder } from "./lib/tab-walk.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const t0 = Date.UTC(2024, 0, 1, 9, 5);
const seed = conversation(
  [
    entry(t0, "assistant", "Hello! How can I assist you?", { model: "none" }),
    entry(t0 + 1, "user", "A question", { tokenCount: 3, tokenCost: 3e-6 }),
  ],
  { model: '"gpt-4"' },
);

/** Opens and closes (by a press outside) every menu and panel, so that all are drawn, parked. */
async function openAndCloseEverything(page) {
  await page.click("[data-model-menu]");
  await page.click('button[aria-label="Temperature"]');
  await page.click("[data-entry-text]", { button: "right" });
  await page.click(
    "[data-created] footer, [data-created] > div > div:first-child",
    {
      button: "right",
    },
  );
  await page.mouse.click(600, 600);
  assert.equal(await page.locator('[data-open="true"]').count(), 0);
}

const notShownOrUnmarked = (stops) =>
  stops.filter((stop) => !stop.shown || !stop.marked);

const focusedName = (page) =>
  page.evaluate(
    () =>
      document.activeElement?.getAttribute("aria-label") ??
      document.activeElement?.textContent.trim(),
  );

describe("keyboard", () => {
  test("with every menu and panel closed, Tab stops only at shown controls, each marked", async () => {
    const page = await browser.open(seed);
    await openAndCloseEverything(page);
    await page.evaluate(() => document.activeElement?.blur());
    const stops = await walkTabOrder(page);
    assert.deepEqual(notShownOrUnmarked(stops), []);
    // The walk starts wherever the last click left the focus; the order is a ring.
    const names = stops.map((stop) => stop.name);
    const start = names.indexOf("Close");
    assert.deepEqual(
      [...names.slice(start), ...names.slice(0, start)],
      [
        "Close",
        "Minimize",
        "Maximize",
        "GPT-4",
        "Temperature",
        "Settings",
        "Enter message here...",
      ],
    );
    // Tab, Tab, Enter from the composer reaches nothing hidden: the conversation stays.
    await page.click("textarea");
    for (const key of ["Tab", "Tab", "Enter"]) await page.keyboard.press(key);
    assert.equal(await page.locator("[data-created]").count(), 2);
    await page.close();
  });

  test("the settings dialog takes the focus, keeps it inside, and gives it back on closing", async () => {
    const page = await browser.open(seed);
    await page.focus("[data-open-settings]");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[data-modal]");
    assert.equal(
      await page.evaluate(() =>
        document.activeElement
          .closest('[role="dialog"]')
          ?.getAttribute("aria-label"),
      ),
      "Settings",
    );
    // Round the dialog in both directions: nothing outside it, every stop shown and marked.
    const forward = await walkTabOrder(page);
    assert.deepEqual(notShownOrUnmarked(forward), []);
    assert.deepEqual(
      forward.map((stop) => stop.name),
      [
        "Close, ESC",
        "OpenAI",
        "Preferences",
        "Get from OpenAI",
        "input",
        "input",
        "input",
        "textarea",
        "Shift + Enter to send",
      ],
    );
    const backward = await walkTabOrder(page, { shift: true });
    assert.deepEqual(
      backward.map((stop) => stop.name),
      [...forward.map((stop) => stop.name)].reverse(),
    );
    // The rest of the window is out of reach, except the title bar.
    assert.deepEqual(
      await page.evaluate(() => [
        document.querySelector("textarea").closest("[inert]") !== null,
        document.querySelector("header").closest("[inert]") !== null,
      ]),
      [true, false],
    );
    // The switch works from the keyboard.
    await page.focus('input[type="checkbox"]');
    await page.keyboard.press("Space");
    assert.equal(await page.isChecked('input[type="checkbox"]'), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("[data-modal]").count(), 0);
    assert.equal(await focusedName(page), "Settings");
    assert.equal(await page.locator("[inert]:not([data-open])").count(), 0);
    await page.close();
  });

  test("the model list and the temperature panel open from the keyboard with the focus inside", async () => {
    const page = await browser.open(seed);
    await page.focus("[data-model-menu]");
    await page.keyboard.press("Enter");
    assert.equal(await focusedName(page), "GPT-4"); // the stored model's row
    await page.keyboard.press("Shift+Tab"); // back to the trigger: the list stays
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    assert.equal(await page.textContent("[data-model-menu]"), "GPT 3.5 Turbo");
    assert.equal(await page.locator('[data-open="true"]').count(), 0);
    assert.equal(await focusedName(page), "GPT 3.5 Turbo"); // the trigger again

    await page.focus('button[aria-label="Temperature"]');
    await page.keyboard.press("Enter");
    const panel = await page.evaluate(() => {
      const box = document
        .querySelector('[data-open="true"]')
        .getBoundingClientRect();
      return [
        box.top >= 0,
        box.right <= window.innerWidth,
        document.activeElement.type,
      ];
    });
    assert.deepEqual(panel, [true, true, "range"]);
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(
      () => window.__hostValues.temperature === "1.01",
    );
    // Tab out of the panel closes it.
    await page.keyboard.press("Tab");
    assert.equal(await page.locator('[data-open="true"]').count(), 0);
    assert.ok((await hostCalls(page, "store.set")).length > 0);
    await page.close();
  });
});
