// The status strip (model menu, totals, tooltips, temperature) and the composer's send key.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  boxOf,
  hostCalls,
  recordFades,
  startBrowser,
  styleOf,
} from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

/** The user entries the conversation holds now, by their text. */
const sentTexts = (page) =>
  page.$$eval('[data-role="user"] [data-entry-text]', (all) =>
    all.map((el) => el.textContent),
  );

describe("composer", () => {
  test("Enter sends the text as typed and empties the field; Shift+Enter breaks the line", async () => {
    const page = await browser.open();
    await page.click("textarea");
    await page.keyboard.type("Hi");
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.type("there");
    await page.keyboard.press("Enter");
    await page.waitForFunction(
      () => document.querySelectorAll('[data-role="user"]').length === 1,
    );
    assert.deepEqual(await sentTexts(page), ["Hi\nthere"]);
    assert.equal(await page.inputValue("textarea"), "");
    // Without a key the answer turns into the error entry at once.
    await page.waitForSelector('[data-state="error"]');
    // An empty field sends nothing and gains no line break; three spaces are a text.
    await page.keyboard.press("Enter");
    assert.equal(await page.inputValue("textarea"), "");
    await page.keyboard.type("   ");
    await page.keyboard.press("Enter");
    await page.waitForFunction(
      () => document.querySelectorAll('[data-role="user"]').length === 2,
    );
    assert.deepEqual(await sentTexts(page), ["Hi\nthere", "   "]);
    await page.close();
  });

  test("with Shift + Enter as the send key the two presses swap", async () => {
    const page = await browser.open({ values: { useShiftKey: "true" } });
    await page.click("textarea");
    await page.keyboard.type("a");
    await page.keyboard.press("Enter");
    await page.keyboard.type("b");
    await page.keyboard.press("Shift+Enter");
    await page.waitForFunction(
      () => document.querySelectorAll('[data-role="user"]').length === 1,
    );
    assert.deepEqual(await sentTexts(page), ["a\nb"]);
    await page.close();
  });

  test("a text holding a special token is not sent: it comes back, one line says why, until the next send", async () => {
    const page = await browser.open();
    await page.click("textarea");
    await page.keyboard.type("What is <|endoftext|> for?");
    await page.keyboard.press("Enter");
    const notice = await page.waitForSelector("[data-send-notice]");
    assert.equal(
      await notice.textContent(),
      "Not sent. The text contains a special token that is not allowed: <|endoftext|>",
    );
    assert.equal(
      await page.inputValue("textarea"),
      "What is <|endoftext|> for?",
    );
    assert.deepEqual(await sentTexts(page), []);
    assert.deepEqual(await hostCalls(page, "store.splice"), []);
    // One line, inside the composer's row, below the field.
    const line = await boxOf(page, "[data-send-notice]");
    const field = await boxOf(page, "textarea");
    assert.ok(
      line.top >= field.bottom && line.bottom <= 768,
      "below the field",
    );
    assert.equal(
      await styleOf(page, "[data-send-notice]", "white-space"),
      "nowrap",
    );

    await page.fill("textarea", "What is the end-of-text token for?");
    await page.keyboard.press("Enter");
    await page.waitForFunction(
      () => document.querySelectorAll('[data-role="user"]').length === 1,
    );
    assert.equal(await page.$("[data-send-notice]"), null);
    await page.close();
  });

  test("look: 20 px serif on 28 px lines, clear, borderless, placeholder colours", async () => {
    const page = await browser.open();
    const field = "textarea";
    assert.equal(
      await page.getAttribute(field, "placeholder"),
      "Enter message here...",
    );
    assert.equal(await styleOf(page, field, "font-size"), "20px");
    assert.equal(await styleOf(page, field, "line-height"), "28px");
    assert.match(
      await styleOf(page, field, "font-family"),
      /^ui-serif, Georgia, Cambria, "Times New Roman", Times, serif$/,
    );
    assert.equal(await styleOf(page, field, "padding"), "4px 16px 16px");
    assert.equal(await styleOf(page, field, "scroll-padding-top"), "16px");
    assert.equal(await styleOf(page, field, "resize"), "none");
    assert.equal(
      await styleOf(page, field, "background-color"),
      "rgba(0, 0, 0, 0)",
    );
    assert.equal(await styleOf(page, field, "border-top-width"), "0px");
    assert.equal(
      await styleOf(page, field, "color", "::placeholder"),
      "rgb(156, 163, 175)",
    );
    assert.equal((await boxOf(page, field)).height, 128);
    assert.equal(
      await page.evaluate(() => document.activeElement.tagName),
      "BODY",
    );
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(
      await styleOf(page, field, "color", "::placeholder"),
      "rgba(250, 250, 250, 0.2)",
    );
    await page.close();
  });

  test("a paste that would make the message too long is refused with a line naming the limit; one that replaces enough of the text is taken", async () => {
    const page = await browser.open();
    const limit = 500_000;
    /** Holds `held` characters with `selected` of them selected, then pastes `pasted` more;
     * returns whether the paste was let through and the refusal shown, if any. */
    const paste = (held, selected, pasted) =>
      page.evaluate(
        async ([held, selected, pasted]) => {
          const field = document.querySelector("textarea");
          field.value = "h".repeat(held);
          field.dispatchEvent(new InputEvent("input", { bubbles: true }));
          await new Promise((drawn) => setTimeout(drawn, 50));
          field.setSelectionRange(held - selected, held);
          const clipboardData = new DataTransfer();
          clipboardData.setData("text/plain", "p".repeat(pasted));
          const event = new ClipboardEvent("paste", {
            clipboardData,
            bubbles: true,
            cancelable: true,
          });
          const taken = field.dispatchEvent(event);
          await new Promise((drawn) => setTimeout(drawn, 50));
          return {
            taken,
            refusal:
              document.querySelector("[data-composer-refusal]")?.textContent ??
              null,
          };
        },
        [held, selected, pasted],
      );
    const refusal = (length) =>
      `Too long for one message: it holds at most 500,000 characters, and this would make it ${length.toLocaleString("en-US")}.`;
    for (const [held, selected, pasted, outcome] of [
      [0, 0, limit, { taken: true, refusal: null }],
      [0, 0, 70_000_000, { taken: false, refusal: refusal(70_000_000) }],
      [10, 0, limit, { taken: false, refusal: refusal(limit + 10) }],
      [400_000, 400_000, 300_000, { taken: true, refusal: null }],
    ])
      assert.deepEqual(
        {
          row: [held, selected, pasted],
          ...(await paste(held, selected, pasted)),
        },
        { row: [held, selected, pasted], ...outcome },
      );
    // Any other change past the limit (a drop, an input method) is undone at once.
    const undone = await page.evaluate(async (length) => {
      const field = document.querySelector("textarea");
      const change = async (value, inputType) => {
        field.value = value;
        field.dispatchEvent(
          new InputEvent("input", { bubbles: true, inputType }),
        );
        await new Promise((drawn) => setTimeout(drawn, 50));
      };
      await change("kept", "insertText");
      await change("d".repeat(length), "insertFromDrop");
      return {
        value: field.value,
        refusal:
          document.querySelector("[data-composer-refusal]")?.textContent ??
          null,
      };
    }, limit + 1);
    assert.deepEqual(undone, { value: "kept", refusal: refusal(limit + 1) });
    // A refusal stays until the user changes the text.
    await page.click("textarea");
    assert.notEqual(await page.$("[data-composer-refusal]"), null);
    await page.keyboard.type("x");
    assert.equal(await page.$("[data-composer-refusal]"), null);
    await page.close();
  });
});

describe("status strip", () => {
  test("nothing stored: Unknown model, no marked row, totals 0 and 0.0000000, slider at 1", async () => {
    const page = await browser.open();
    assert.equal(await page.textContent("[data-model-menu]"), "Unknown model");
    assert.equal(
      await page.getAttribute("[data-model-menu]", "title"),
      "Current language model",
    );
    assert.equal(await page.textContent('[data-total="token"]'), "0");
    assert.equal(await page.textContent('[data-total="cost"]'), "0.0000000");
    await page.click('button[aria-label="Temperature"]');
    assert.equal(await page.textContent("[data-slider-value]"), "1");
    assert.equal(await page.inputValue('input[type="range"]'), "1");
    await page.close();
  });

  test("the strip's line and groups in both appearances", async () => {
    const page = await browser.open();
    const strip = "main > div:nth-of-type(2)";
    assert.equal(
      await styleOf(page, strip, "border-top"),
      "1px solid rgba(163, 163, 163, 0.2)",
    );
    assert.equal((await boxOf(page, strip)).height, 48);
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(
      await styleOf(page, strip, "border-top-color"),
      "rgba(10, 10, 10, 0.4)",
    );
    await page.close();
  });

  test("model list: rows in table order, colours, choosing stores the id and closes", async () => {
    const page = await browser.open({ values: { model: '"gpt-3.5-turbo"' } });
    assert.equal(await page.textContent("[data-model-menu]"), "GPT 3.5 Turbo");
    await page.click("[data-model-menu]");
    const list = '[data-open="true"]:has([role="menuitemradio"])';
    const rows = await page.$$eval(`${list} [role="menuitemradio"]`, (all) =>
      all.map((row) => [row.textContent, getComputedStyle(row).color]),
    );
    assert.deepEqual(rows, [
      ["GPT-4 Turbo", "rgb(71, 85, 105)"],
      ["GPT-4 Turbo with vision", "rgb(71, 85, 105)"],
      ["GPT-4", "rgb(71, 85, 105)"],
      ["GPT 3.5 Turbo", "rgb(52, 211, 153)"],
    ]);
    assert.equal(await styleOf(page, list, "z-index"), "20");
    const listBox = await boxOf(page, list);
    const wrapper = await boxOf(page, "[data-model-menu]");
    assert.ok(listBox.width >= 224);
    assert.equal(listBox.bottom, wrapper.top - 8);
    await page.hover(`${list} >> text="GPT-4"`);
    assert.equal(
      await styleOf(
        page,
        `${list} [role="menuitemradio"]:nth-child(3)`,
        "background-color",
      ),
      "rgb(209, 250, 229)",
    );
    await page.click(`${list} >> text="GPT-4"`);
    assert.equal(await page.$$eval(list, (l) => l.length), 0);
    assert.equal(await page.textContent("[data-model-menu]"), "GPT-4");
    await page.waitForFunction(() =>
      window.__hostCalls.some(
        (c) => c.name === "store.set" && c.args.key === "model",
      ),
    );
    const stored = (await hostCalls(page, "store.set")).filter(
      (c) => c.args.key === "model",
    );
    assert.equal(stored.at(-1).args.value, '"gpt-4"');
    // A press outside the wrapper closes an open list.
    await page.click("[data-model-menu]");
    await page.waitForSelector(list);
    await page.mouse.click(600, 300);
    assert.equal(await page.$$eval(list, (l) => l.length), 0);
    await page.close();
  });

  test("tooltips: centred 0.5 rem above, light chip, fade of 150 ms, gone on leave", async () => {
    const page = await browser.open();
    await recordFades(page);
    await page.hover('[data-total="token"]');
    const tip = '[role="tooltip"]';
    assert.equal(await page.textContent(tip), "Total token consumption");
    assert.equal(
      await styleOf(page, tip, "background-color"),
      "rgb(245, 246, 249)",
    );
    assert.equal(await styleOf(page, tip, "color"), "rgb(0, 0, 0)");
    assert.equal(await styleOf(page, tip, "font-size"), "12px");
    assert.equal(await styleOf(page, tip, "white-space"), "nowrap");
    const item = await page.$eval(tip, (el) =>
      el.parentElement.getBoundingClientRect().toJSON(),
    );
    const box = await boxOf(page, tip);
    assert.equal(box.bottom, item.top - 8);
    assert.ok(
      Math.abs(box.left + box.width / 2 - (item.left + item.width / 2)) < 0.5,
    );
    assert.deepEqual(await page.evaluate(() => window.__fades), [
      ["tooltip", "0→1", 150, "cubic-bezier(0.4, 0, 0.2, 1)"],
    ]);
    await page.mouse.move(600, 300);
    assert.equal(await page.$$eval(tip, (t) => t.length), 0);
    await page.hover('[data-total="cost"]');
    assert.equal(await page.textContent(tip), "Total cost estimate");
    await page.close();
  });

  test("temperature panel: above the pointer, 16 px inside the edge; the slider stores hundredths", async () => {
    const page = await browser.open(
      { values: { temperature: "0.5" } },
      { width: 800 },
    );
    const trigger = await boxOf(page, 'button[aria-label="Temperature"]');
    const x = Math.round(trigger.left + trigger.width / 2);
    const y = Math.round(trigger.top + trigger.height / 2);
    await page.mouse.click(x, y);
    const panel = await page.$eval(
      '[data-open="true"]:has(input[type="range"])',
      (el) => el.getBoundingClientRect().toJSON(),
    );
    assert.equal(panel.right, 800 - 16);
    assert.equal(panel.bottom, y - 16);
    assert.equal(await page.textContent("[data-slider-value]"), "0.5");
    const range = 'input[type="range"]';
    assert.deepEqual(await page.$eval(range, (r) => [r.min, r.max, r.step]), [
      "0.01",
      "2",
      "0.01",
    ]);
    assert.equal(await styleOf(page, range, "height"), "8px");
    assert.equal(
      await styleOf(page, range, "background-color"),
      "rgb(229, 229, 229)",
    );
    assert.match(
      await styleOf(page, range, "background-image"),
      /rgb\(52, 211, 153\)/,
    );
    assert.equal(await styleOf(page, range, "cursor"), "pointer");
    await page.focus(range);
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.textContent("[data-slider-value]"), "0.51");
    await page.keyboard.press("End");
    assert.equal(await page.textContent("[data-slider-value]"), "2");
    await page.keyboard.press("Home");
    assert.equal(await page.textContent("[data-slider-value]"), "0.01");
    // Stored as a number; the host's copy follows shortly after the last movement.
    await page.waitForFunction(
      () => window.__hostValues.temperature === "0.01",
    );
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(
      await styleOf(page, range, "background-color"),
      "rgb(64, 64, 64)",
    );
    // A press outside parks the panel at once.
    await page.mouse.click(300, 300);
    assert.equal(
      await page.$$eval(
        '[data-open="true"]:has(input[type="range"])',
        (p) => p.length,
      ),
      0,
    );
    await page.close();
  });
});
