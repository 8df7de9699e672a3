// The main grid, the theme in both appearances, the title bar and its window buttons.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { boxOf, hostCalls, startBrowser, styleOf } from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

describe("main layout", () => {
  test("four rows of 25.6, the rest, 48 and 128 px fill the window and clip", async () => {
    const page = await browser.open();
    // Layout rounds to 1/64 px.
    const rows = (await styleOf(page, "main", "grid-template-rows"))
      .split(" ")
      .map(parseFloat);
    [25.6, 566.4, 48, 128].forEach((height, row) =>
      assert.ok(
        Math.abs(rows[row] - height) < 1 / 64,
        `row ${row + 1}: ${rows[row]}`,
      ),
    );
    assert.deepEqual(
      await page.$eval("main", (main) => [main.offsetWidth, main.offsetHeight]),
      [1024, 768],
    );
    assert.equal(await styleOf(page, "main", "overflow"), "hidden");
    assert.equal(await styleOf(page, "body", "border-radius"), "12px");
    assert.equal(await styleOf(page, "body", "margin"), "0px");
    assert.equal(
      await styleOf(page, "body", "background-color"),
      "rgba(0, 0, 0, 0)",
    );
    await page.close();
  });

  test("body text: Nunito first, 16 px on 1.5, legible rendering, not selectable", async () => {
    const page = await browser.open();
    const font = await styleOf(page, "body", "font-family");
    assert.equal(
      font,
      'Nunito, system-ui, "Segoe UI", Roboto, Oxygen, Ubuntu, Cantarell, "Fira Sans", "Droid Sans", "Helvetica Neue", sans-serif',
    );
    assert.equal(await styleOf(page, "body", "font-size"), "16px");
    assert.equal(await styleOf(page, "body", "line-height"), "24px");
    assert.equal(
      await styleOf(page, "body", "text-rendering"),
      "optimizelegibility",
    );
    assert.equal(await styleOf(page, "body", "user-select"), "none");
    assert.equal(await styleOf(page, "body", "cursor"), "default");
    // The embedded font is the one drawn.
    assert.ok(await page.evaluate(() => document.fonts.check('16px "Nunito"')));
    await page.close();
  });

  test("the theme follows the system appearance without a reload", async () => {
    const page = await browser.open();
    const look = () =>
      Promise.all([
        styleOf(page, "main", "color"),
        styleOf(page, "header", "color"),
        styleOf(page, "[data-entry-text]", "background-color"),
      ]);
    assert.deepEqual(await look(), [
      "rgb(20, 20, 20)",
      "rgb(10, 10, 10)",
      "rgb(245, 245, 245)",
    ]);
    await page.emulateMedia({ colorScheme: "dark" });
    assert.deepEqual(await look(), [
      "rgb(255, 255, 255)",
      "rgb(255, 255, 255)",
      "rgb(23, 23, 23)",
    ]);
    await page.close();
  });

  test("thin scroll bars with a translucent rounded thumb on a clear track", async () => {
    const page = await browser.open();
    // Scroll bar parts have no computed style of their own; their rules are what applies.
    const rules = await page.evaluate(() => {
      const found = {};
      const visit = (list) => {
        for (const rule of list) {
          if (rule.selectorText?.startsWith("::-webkit-scrollbar"))
            found[rule.selectorText] = rule.style;
          else if (rule.cssRules) visit(rule.cssRules);
        }
      };
      for (const sheet of document.styleSheets) visit(sheet.cssRules);
      const of = (selector, ...names) =>
        names.map((name) => found[selector]?.getPropertyValue(name));
      return {
        bar: of("::-webkit-scrollbar", "width"),
        track: of("::-webkit-scrollbar-track", "background-color"),
        thumb: of(
          "::-webkit-scrollbar-thumb",
          "background-color",
          "border-top-width",
          "border-top-color",
          "border-top-left-radius",
          "background-clip",
        ),
      };
    });
    // Colours are written in 8 bits per channel, so 50 % alpha is 128/255.
    assert.deepEqual(rules, {
      bar: ["0.5rem"],
      track: ["rgba(0, 0, 0, 0)"],
      thumb: [
        "rgba(80, 80, 80, 0.5)",
        "0.2rem",
        "rgba(0, 0, 0, 0)",
        "1rem",
        "padding-box",
      ],
    });
    await page.close();
  });
});

describe("title bar", () => {
  test("the bar and its title are drag regions; the buttons are not", async () => {
    const page = await browser.open();
    assert.equal(
      await page.$eval("header", (bar) => bar.hasAttribute("data-drag-region")),
      true,
    );
    assert.equal(
      await page.textContent("header [data-drag-region]"),
      "Quillet",
    );
    assert.equal(
      await page.$$eval("header button[data-drag-region]", (b) => b.length),
      0,
    );
    assert.equal(await styleOf(page, "header", "font-size"), "14px");
    assert.equal(await styleOf(page, "header", "line-height"), "20px");
    assert.equal(await styleOf(page, "header", "z-index"), "50");
    await page.close();
  });

  test("window buttons: 12 px, colours, glyphs shown together on hover", async () => {
    const page = await browser.open();
    const buttons = await page.$$eval("header button", (all) =>
      all.map((button) => {
        const style = getComputedStyle(button);
        const rect = button.getBoundingClientRect();
        return [
          button.getAttribute("aria-label"),
          rect.width,
          rect.height,
          style.backgroundColor,
          style.color,
        ];
      }),
    );
    assert.deepEqual(buttons, [
      ["Close", 12, 12, "rgb(244, 95, 87)", "rgb(161, 11, 7)"],
      ["Minimize", 12, 12, "rgb(247, 188, 47)", "rgb(179, 113, 13)"],
      ["Maximize", 12, 12, "rgb(60, 197, 63)", "rgb(24, 98, 0)"],
    ]);
    const glyphs = () =>
      page.$$eval("header button > span", (all) =>
        all.map((g) => getComputedStyle(g).visibility),
      );
    assert.deepEqual(await glyphs(), ["hidden", "hidden", "hidden"]);
    await page.hover('header button[aria-label="Minimize"]');
    assert.deepEqual(await glyphs(), ["visible", "visible", "visible"]);
    const close = await boxOf(page, 'header button[aria-label="Close"]');
    assert.equal(close.left, 8); // 0.5 rem in from the left edge
    await page.close();
  });

  test("buttons issue their window commands; a double-click on the bar toggles once", async () => {
    const page = await browser.open();
    for (const label of ["Close", "Minimize", "Maximize"])
      await page.click(`header button[aria-label="${label}"]`);
    await page.dblclick("header [data-drag-region]");
    await page.dblclick("header", { position: { x: 300, y: 10 } });
    // A double-click on a window button is two presses of it, not a maximise.
    await page.dblclick('header button[aria-label="Minimize"]');
    const names = (await hostCalls(page))
      .map((call) => call.name)
      .filter((n) => n.startsWith("window."));
    assert.deepEqual(names, [
      "window.close",
      "window.minimize",
      "window.toggleMaximize",
      "window.toggleMaximize",
      "window.toggleMaximize",
      "window.minimize",
      "window.minimize",
    ]);
    const args = (await hostCalls(page, "window.toggleMaximize"))[0].args;
    assert.deepEqual(args, { label: "main" });
    await page.close();
  });
});
