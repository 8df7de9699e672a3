// The settings dialog: frame, fields stored keystroke by keystroke, the switch, Escape.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { boxOf, hostCalls, startBrowser, styleOf } from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const field = (key) => `[data-setting="${key}"]`;
const openSettings = (page) => page.click("[data-open-settings]");
const isOpen = (page) => page.$$eval("[data-modal]", (m) => m.length === 1);

describe("settings dialog", () => {
  test("first opening shows the defaults and stores nothing; Escape closes", async () => {
    const page = await browser.open();
    await page.keyboard.press("Escape"); // closed: nothing happens
    await openSettings(page);
    assert.deepEqual(
      await Promise.all(
        ["_token", "_org", "openai_base_url", "system_prompt"].map((k) =>
          page.inputValue(field(k)),
        ),
      ),
      ["", "", "https://api.openai.com/v1", "You are a helpful assistant."],
    );
    assert.equal(await page.getAttribute(field("_token"), "type"), "password");
    assert.equal(await page.isChecked('input[type="checkbox"]'), false);
    await page.keyboard.press("Escape");
    assert.equal(await isOpen(page), false);
    // Nothing stays blurred once the dialog is gone.
    assert.equal(
      await styleOf(page, "#root > main > :nth-child(2)", "filter"),
      "none",
    );
    await page.waitForTimeout(400);
    const writes = (await hostCalls(page)).filter(
      (c) => c.name === "store.set" || c.name === "credentials.set",
    );
    assert.deepEqual(writes, []);
    await page.close();
  });

  test("each field is stored at every keystroke, untrimmed; the binding elsewhere follows", async () => {
    const page = await browser.open();
    await openSettings(page);
    await page.click(field("_token"));
    await page.keyboard.type("sk-1");
    await page.waitForFunction(() =>
      window.__hostCalls.some((c) => c.name === "credentials.set"),
    );
    await page.fill(field("openai_base_url"), " http://127.0.0.1:9/v1 ");
    await page.fill(field("system_prompt"), "");
    await page.fill(field("_org"), "org-x");
    await page.click("[data-modal-close]");
    assert.equal(await isOpen(page), false);
    await page.waitForFunction(() => window.__hostValues._org === '"org-x"');
    const values = await page.evaluate(() => window.__hostValues);
    assert.equal(values.openai_base_url, '" http://127.0.0.1:9/v1 "');
    assert.equal(values.system_prompt, '""');
    const token = (await hostCalls(page, "credentials.set")).at(-1).args;
    assert.deepEqual(token, { key: "_token", value: "sk-1" });
    // Opened again, every field shows what is stored.
    await openSettings(page);
    assert.equal(await page.inputValue(field("_token")), "sk-1");
    assert.equal(await page.inputValue(field("system_prompt")), "");
    await page.close();
  });

  test("without a keyring one line beside the key field says the key lasts only this run", async () => {
    const notKept = "[data-key-not-kept]";
    const kept = await browser.open();
    await openSettings(kept);
    await kept.fill(field("_token"), "sk-1");
    await kept.waitForFunction(() =>
      window.__hostCalls.some((c) => c.name === "credentials.set"),
    );
    assert.equal(await kept.$(notKept), null);
    await kept.close();

    const page = await browser.open({ noKeyring: true });
    await openSettings(page);
    assert.equal(
      await page.textContent(notKept),
      "No keyring: the key is kept only until Quillet closes.",
    );
    // One line, under the field and inside its card.
    const line = await boxOf(page, notKept);
    const input = await boxOf(page, field("_token"));
    assert.ok(line.top >= input.bottom, "below the field");
    assert.ok(line.height < 20, `one line, ${line.height} px high`);
    assert.ok(line.right <= input.right + 0.5, "no wider than the field");
    assert.ok(
      await page.$eval(notKept, (el) => el.scrollWidth <= el.clientWidth),
      "the whole text shows",
    );
    // A key typed in still serves this run, and the line stays while it cannot be kept.
    await page.fill(field("_token"), "sk-1");
    await page.waitForFunction(() =>
      window.__hostCalls.some((c) => c.name === "credentials.set"),
    );
    assert.ok(await page.isVisible(notKept));
    await page.close();
  });

  test("the switch: colours, knob, 0.2 s; turning it on makes Shift+Enter send", async () => {
    const page = await browser.open();
    await openSettings(page);
    const track = "[data-switch-track]";
    const knob = "[data-switch-knob]";
    assert.equal(
      await styleOf(page, track, "background-color"),
      "rgb(233, 233, 235)",
    );
    const trackBox = await boxOf(page, track);
    assert.deepEqual([trackBox.width, trackBox.height], [56, 32]);
    assert.equal(await styleOf(page, track, "border-radius"), "16px");
    assert.equal(await styleOf(page, track, "transition-duration"), "0.2s");
    assert.equal(
      await styleOf(page, knob, "transition-timing-function"),
      "cubic-bezier(0, 0, 0.2, 1)",
    );
    assert.equal(
      await styleOf(page, knob, "background-color"),
      "rgb(255, 255, 255)",
    );
    assert.equal((await boxOf(page, knob)).left, trackBox.left);
    // Anywhere on the track flips it: here its free end, beside the knob.
    await page.mouse.click(trackBox.left + 48, trackBox.top + 16);
    await page.$eval(track, (el) =>
      Promise.all(el.getAnimations().map((a) => a.finished)),
    );
    await page.$eval(knob, (el) =>
      Promise.all(el.getAnimations().map((a) => a.finished)),
    );
    assert.equal(
      await styleOf(page, track, "background-color"),
      "rgb(52, 199, 89)",
    );
    assert.equal((await boxOf(page, knob)).left, trackBox.left + 28);
    await page.waitForFunction(
      () => window.__hostValues.useShiftKey === "true",
    );
    await page.keyboard.press("Escape");
    await page.click("textarea");
    await page.keyboard.type("x");
    await page.keyboard.press("Enter");
    await page.keyboard.type("y");
    await page.keyboard.press("Shift+Enter");
    await page.waitForSelector('[data-role="user"]');
    assert.equal(
      await page.textContent('[data-role="user"] [data-entry-text]'),
      "x\ny",
    );
    await page.close();
  });

  test("frame: blurred layer under the title bar, close control, labels and inputs", async () => {
    const page = await browser.open();
    await openSettings(page);
    const layer = "[data-modal]";
    assert.equal(await styleOf(page, layer, "z-index"), "10");
    assert.equal(
      await styleOf(page, layer, "background-color"),
      "rgba(20, 20, 20, 0.1)",
    );
    // What lies behind is blurred in place, all but the title bar.
    assert.equal(await styleOf(page, layer, "backdrop-filter"), "none");
    for (const row of [2, 3, 4])
      assert.equal(
        await styleOf(page, `#root > main > :nth-child(${row})`, "filter"),
        "blur(16px)",
        `row ${row}`,
      );
    assert.equal(await styleOf(page, "header", "filter"), "none");
    assert.equal(await styleOf(page, layer, "border-radius"), "12px");
    const close = "[data-modal-close]";
    assert.equal(await styleOf(page, close, "z-index"), "20");
    assert.equal(
      await styleOf(page, close, "color"),
      "rgba(255, 255, 255, 0.5)",
    );
    assert.equal(
      await styleOf(page, close, "transform"),
      "matrix(1.25, 0, 0, 1.25, 0, 0)",
    );
    // The title bar stays above the dialog: its buttons and drag region still take the pointer.
    for (const selector of [
      'header button[aria-label="Close"]',
      "header span[data-drag-region]",
    ]) {
      const at = await boxOf(page, selector);
      const hit = await page.evaluate(
        ([x, y, wanted]) =>
          document.elementFromPoint(x, y).closest(wanted) !== null,
        [at.left + at.width / 2, at.top + at.height / 2, selector],
      );
      assert.ok(hit, selector);
    }
    await page.click('header button[aria-label="Minimize"]');
    assert.ok(
      (await hostCalls(page)).some((c) => c.name === "window.minimize"),
    );
    // A click on the backdrop does nothing.
    await page.mouse.click(20, 700);
    assert.equal(await isOpen(page), true);
    const input = field("_org");
    assert.equal(
      await styleOf(page, input, "background-color"),
      "rgb(245, 246, 249)",
    );
    assert.equal(await styleOf(page, input, "color"), "rgb(55, 65, 81)");
    assert.equal(await styleOf(page, input, "padding"), "8px");
    assert.equal(await styleOf(page, input, "border-radius"), "4px");
    assert.match(
      await styleOf(page, input, "font-family"),
      /^ui-monospace, SFMono-Regular, Menlo/,
    );
    await page.focus(input);
    assert.equal(await styleOf(page, input, "outline-style"), "none");
    const label = "[data-setting-card] label > span";
    assert.equal(await styleOf(page, label, "font-size"), "14px");
    assert.equal(await styleOf(page, label, "color"), "rgb(17, 24, 39)");
    const nav = "[data-setting-card] nav a";
    assert.equal(await styleOf(page, nav, "color"), "rgb(107, 114, 128)");
    await page.hover(nav);
    assert.equal(await styleOf(page, nav, "color"), "rgb(22, 163, 74)");
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(
      await styleOf(page, input, "background-color"),
      "rgb(64, 64, 64)",
    );
    assert.equal(await styleOf(page, input, "color"), "rgb(255, 255, 255)");
    assert.equal(await styleOf(page, label, "color"), "rgb(255, 255, 255)");
    await page.close();
  });

  test('"Get from OpenAI" asks the host to open the API key page; the view never navigates', async () => {
    const page = await browser.open();
    await openSettings(page);
    const link = "text=Get from OpenAI";
    assert.equal(await styleOf(page, link, "color"), "rgb(4, 120, 87)");
    await page.hover(link);
    assert.equal(await styleOf(page, link, "color"), "rgb(5, 150, 105)");
    const url = page.url();
    const pages = browser.context.pages().length;
    await page.click(link);
    assert.deepEqual(
      (await hostCalls(page, "link.open")).map((c) => c.args),
      [{ path: "https://platform.openai.com/api-keys" }],
    );
    assert.equal(page.url(), url);
    assert.equal(browser.context.pages().length, pages);
    await page.close();
  });
});
