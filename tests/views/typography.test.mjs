// The answer typography: the typography plugin's values in the content box, light and dark.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { conversation, entry, startBrowser } from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const answer = [
  "# Title",
  "Body text with **bold**, a [link](https://example.com) and `code`.",
  "## Second",
  "### Third",
  "#### Fourth",
  "> quoted",
  "1. one\n2. two",
  "- bullet",
  "---",
  "```js\nlet x = 1;\n```",
  "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |",
].join("\n\n");

// Element, property, light value, dark value.
const kTable = [
  ["p", "color", "rgb(55, 65, 81)", "rgb(209, 213, 219)"],
  ["h1", "color", "rgb(17, 24, 39)", "rgb(255, 255, 255)"],
  ["a", "color", "rgb(17, 24, 39)", "rgb(255, 255, 255)"],
  ["strong", "color", "rgb(17, 24, 39)", "rgb(255, 255, 255)"],
  ["ol > li", "color::marker", "rgb(107, 114, 128)", "rgb(156, 163, 175)"],
  ["ul > li", "color::marker", "rgb(209, 213, 219)", "rgb(75, 85, 99)"],
  ["hr", "border-top-color", "rgb(229, 231, 235)", "rgb(55, 65, 81)"],
  ["blockquote", "color", "rgb(17, 24, 39)", "rgb(243, 244, 246)"],
  ["blockquote", "border-left-color", "rgb(229, 231, 235)", "rgb(55, 65, 81)"],
  ["p > code", "color", "rgb(17, 24, 39)", "rgb(255, 255, 255)"],
  ["pre", "color", "rgb(229, 231, 235)", "rgb(209, 213, 219)"],
  ["pre", "background-color", "rgb(38, 38, 38)", "rgb(38, 38, 38)"],
  ["thead", "border-bottom-color", "rgb(209, 213, 219)", "rgb(75, 85, 99)"],
  ["tbody tr", "border-bottom-color", "rgb(229, 231, 235)", "rgb(55, 65, 81)"],
  ["th", "color", "rgb(17, 24, 39)", "rgb(255, 255, 255)"],
];

// Sizes do not depend on the appearance.
const kSizes = [
  ["[data-entry-text]", "font-size", "16px"],
  ["[data-entry-text]", "line-height", "28px"],
  ["p", "margin-bottom", "20px"],
  ["a", "text-decoration-line", "underline"],
  ["a", "font-weight", "500"],
  ["strong", "font-weight", "600"],
  ["h1", "font-size", "36px"],
  ["h1", "font-weight", "800"],
  ["h1", "margin-top", "0px"], // first element of the box
  ["h2", "font-size", "24px"],
  ["h2", "font-weight", "700"],
  ["h3", "font-size", "20px"],
  ["h3", "font-weight", "600"],
  ["h4", "font-weight", "600"],
  ["ol", "padding-left", "26px"],
  ["blockquote", "font-style", "italic"],
  ["blockquote", "border-left-width", "4px"],
  ["hr", "margin-top", "48px"],
  ["p > code", "font-size", "14px"],
  ["p > code", "font-weight", "600"],
  [
    "p > code",
    "font-family",
    'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace',
  ],
  ["pre", "font-size", "14px"],
  ["pre", "white-space", "pre-wrap"],
  ["pre", "border-radius", "6px"],
  ["pre", "padding", "12px 16px"],
  ["table", "font-size", "14px"],
  ["table", "width", null],
  ["table:last-child", "margin-bottom", "0px"], // last element of the box
  ["th", "font-weight", "600"],
];

for (const [scheme, column] of [
  ["light", 2],
  ["dark", 3],
]) {
  test(`answer typography, ${scheme}`, async () => {
    const page = await browser.open(
      conversation([entry(1, "assistant", answer, { tokenCount: 1 })]),
      { colorScheme: scheme },
    );
    const values = await page.evaluate(
      (rows) => {
        const box = document.querySelector("[data-entry-text]");
        return rows.map(([selector, property]) => {
          const [name, pseudo] = property.split("::");
          const element = box.matches(selector)
            ? box
            : box.querySelector(selector);
          return getComputedStyle(
            element,
            pseudo ? `::${pseudo}` : null,
          ).getPropertyValue(name);
        });
      },
      [...kTable, ...kSizes],
    );
    const wanted = [
      ...kTable.map((row) => row[column]),
      ...kSizes.map((row) => row[2]),
    ];
    const rows = [...kTable, ...kSizes];
    rows.forEach((row, index) => {
      if (wanted[index] !== null)
        assert.equal(values[index], wanted[index], `${row[0]} ${row[1]}`);
    });
    // The before and after marks of inline code.
    const ticks = await page.$eval("[data-entry-text] p > code", (code) => [
      getComputedStyle(code, "::before").content,
      getComputedStyle(code, "::after").content,
    ]);
    assert.deepEqual(ticks, ['"`"', '"`"']);
    await page.close();
  });
}
