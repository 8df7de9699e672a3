// Floating elements (the model list, the temperature panel, the bubble and list menus) close on
// the first outside press, even one that comes before the browser has painted them open, and
// on Escape or the window losing the focus, as desktop menus do.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { conversation, entry, startBrowser } from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const t0 = Date.UTC(2024, 0, 1, 9, 5);
const seed = conversation([
  entry(t0, "assistant", "Hello! How can I assist you?", { model: "none" }),
  entry(t0 + 1, "user", "A question", { tokenCount: 3, tokenCost: 0.000003 }),
]);

// How each element is opened from script: a click or a right-click on its target.
const kOpeners = [
  { name: "model list", target: "[data-model-menu]", event: "click" },
  {
    name: "temperature panel",
    target: 'button[aria-label="Temperature"]',
    event: "click",
  },
  { name: "bubble menu", target: "[data-entry-text]", event: "contextmenu" },
  {
    name: "list menu",
    target: "[data-created] > div > div:first-child",
    event: "contextmenu",
  },
];

describe("floating elements", () => {
  test("open and a press outside in the same task: closed", async () => {
    const page = await browser.open(seed);
    for (const { name, target, event } of kOpeners) {
      const states = await page.evaluate(
        async ({ target, event }) => {
          const openOnes = () =>
            document.querySelectorAll('[data-open="true"]').length;
          const at = document.querySelector(target).getBoundingClientRect();
          const point = {
            bubbles: true,
            cancelable: true,
            clientX: at.left + 4,
            clientY: at.top + 4,
          };
          document
            .querySelector(target)
            .dispatchEvent(new MouseEvent(event, point));
          // The open draw is a microtask of this task; nothing has been painted yet.
          await Promise.resolve();
          const opened = openOnes();
          const outside = document.querySelector("textarea");
          outside.dispatchEvent(
            new MouseEvent("mousedown", { bubbles: true, cancelable: true }),
          );
          await Promise.resolve();
          return [opened, openOnes()];
        },
        { target, event },
      );
      assert.deepEqual(states, [1, 0], name);
    }
    await page.close();
  });

  // Each way of turning away from an open element, done to the page.
  const kClosers = {
    Escape: (page) => page.keyboard.press("Escape"),
    "the window losing the focus": (page) =>
      page.evaluate(() => window.dispatchEvent(new FocusEvent("blur"))),
  };

  test("Escape and the window losing the focus close each one", async () => {
    const page = await browser.open(seed);
    const openOnes = () => page.locator('[data-open="true"]').count();
    for (const { name, target, event } of kOpeners) {
      for (const [closer, close] of Object.entries(kClosers)) {
        const button = event === "contextmenu" ? "right" : "left";
        await page.click(target, { button, position: { x: 4, y: 4 } });
        assert.equal(await openOnes(), 1, `${name} opened`);
        await close(page);
        assert.equal(await openOnes(), 0, `${name} closed by ${closer}`);
      }
    }
    // With the find field open, Escape closes the open menu alone.
    await page.keyboard.press("Control+f");
    await page.click("[data-entry-text]", { button: "right" });
    await page.keyboard.press("Escape");
    assert.deepEqual(
      [await openOnes(), await page.locator("[data-find]").count()],
      [0, 1],
    );
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("[data-find]").count(), 0);
    await page.close();
  });

  test("the settings dialog: open and Escape in the same task: closed", async () => {
    const page = await browser.open(seed);
    const states = await page.evaluate(async () => {
      const dialogs = () =>
        document.querySelectorAll('[aria-modal="true"]').length;
      document.querySelector('button[aria-label="Settings"]').click();
      // The open draw is a microtask of this task; nothing has been painted yet.
      await Promise.resolve();
      const opened = dialogs();
      const escape = { key: "Escape", bubbles: true, cancelable: true };
      document.activeElement.dispatchEvent(
        new KeyboardEvent("keydown", escape),
      );
      await Promise.resolve();
      return [opened, dialogs()];
    });
    assert.deepEqual(states, [1, 0]);
    await page.close();
  });

  test("closed, each is laid out but hidden, inert and without its blur", async () => {
    const page = await browser.open(seed);
    // Laid out, visibility, inert, and the blur of the card inside.
    const states = (open) =>
      page.$$eval(`[data-open="${open}"]`, (all) =>
        all.map((element) => [
          element.getBoundingClientRect().width > 0,
          getComputedStyle(element).visibility,
          element.closest("[inert]") !== null,
          getComputedStyle(element.querySelector(":scope > *")).backdropFilter,
        ]),
      );
    for (const { name, target, event } of kOpeners) {
      const button = event === "contextmenu" ? "right" : "left";
      await page.click(target, { button, position: { x: 4, y: 4 } });
      assert.deepEqual(
        await states(true),
        [[true, "visible", false, "blur(16px)"]],
        `${name} open`,
      );
      await page.mouse.click(600, 300);
      // Every element opened so far is parked now.
      for (const parked of await states(false))
        assert.deepEqual(
          parked,
          [true, "hidden", true, "none"],
          `${name} parked`,
        );
    }
    await page.close();
  });
});
