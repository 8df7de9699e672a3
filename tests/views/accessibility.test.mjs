// axe-core's checks on the main window, the open settings dialog and the open model list, in
// both appearances: nothing serious or critical, but the light colours the design fixes.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";

import { conversation, entry, startBrowser } from "./lib/browser.mjs";

const axeSource = createRequire(import.meta.url)("axe-core").source;

let browser;
before(async () => {
  browser = await startBrowser();
  // Through the browser, not the page: the document's policy allows no script of ours.
  await browser.context.addInitScript({ content: axeSource });
});
after(() => browser.close());

const t0 = Date.UTC(2024, 0, 1, 9, 5);
const seed = conversation(
  [
    entry(t0, "assistant", "Hello! How can I assist you?", { model: "none" }),
    entry(t0 + 1, "user", "A question", { tokenCount: 3, tokenCost: 3e-6 }),
    entry(t0 + 2, "assistant", "An **answer** with a [link](https://a.test).", {
      tokenCount: 9,
      tokenCost: 1.8e-5,
    }),
  ],
  { model: '"gpt-4"', stats: JSON.stringify({ token: 12, cost: 2.1e-5 }) },
);

// The window is transparent: what lies behind it is the desktop, in the same appearance.
const kDesktop = { light: "#ffffff", dark: "#262626" };

const kScenes = {
  "main window": async () => {},
  "settings dialog": (page) => page.click("[data-open-settings]"),
  "model list": (page) => page.click("[data-model-menu]"),
};

// Text colours the design gives for the light appearance that fall short of 4.5 : 1 over what
// lies behind them: the close control's "ESC" (white at 50 %), the dialog's navigation links
// (#6b7280) and the stored model's row (#34d399).
const kLightColoursKept = new Set([
  "rgba(255, 255, 255, 0.5)",
  "rgb(107, 114, 128)",
  "rgb(52, 211, 153)",
]);

/** axe's serious and critical findings: rule id and, per element, its selector and colour. */
async function seriousFindings(page) {
  return page.evaluate(async () => {
    // Fades would be caught half way; axe reads the colours as they finally stand.
    for (const fade of document.getAnimations()) fade.finish();
    const { violations } = await window.axe.run(document, {
      rules: { "label-content-name-mismatch": { enabled: true } },
    });
    return violations
      .filter((found) => ["serious", "critical"].includes(found.impact))
      .map((found) => ({
        rule: found.id,
        nodes: found.nodes.map((node) => [
          node.target.join(" "),
          getComputedStyle(document.querySelector(node.target[0])).color,
        ]),
      }));
  });
}

/** Leaves out the light colours the design fixes; drops findings with nothing left. */
function withoutKeptColours(findings, colorScheme) {
  return findings
    .map(({ rule, nodes }) => ({
      rule,
      nodes: nodes.filter(
        ([, color]) =>
          rule !== "color-contrast" ||
          colorScheme !== "light" ||
          !kLightColoursKept.has(color),
      ),
    }))
    .filter(({ nodes }) => nodes.length > 0);
}

describe("accessibility", () => {
  for (const colorScheme of ["light", "dark"]) {
    test(`${colorScheme}: no serious finding in the window, the dialog or the model list`, async () => {
      const page = await browser.open(seed, { colorScheme });
      await page.evaluate((color) => {
        document.documentElement.style.background = color;
      }, kDesktop[colorScheme]);
      const found = {};
      for (const [scene, show] of Object.entries(kScenes)) {
        await show(page);
        const findings = withoutKeptColours(
          await seriousFindings(page),
          colorScheme,
        );
        if (findings.length) found[scene] = findings;
        await page.keyboard.press("Escape");
      }
      assert.deepEqual(found, {});
      await page.close();
    });
  }

  test("dark: the model list's rows, their hover and the dialog's links take lighter values", async () => {
    const page = await browser.open(seed, { colorScheme: "dark" });
    await page.click("[data-model-menu]");
    const row = (n) => `[role="menuitemradio"]:nth-child(${n})`;
    const colours = await page.$$eval('[role="menuitemradio"]', (rows) =>
      rows.map((one) => getComputedStyle(one).color),
    );
    assert.deepEqual(colours, [
      "rgb(203, 213, 225)",
      "rgb(203, 213, 225)",
      "rgb(52, 211, 153)",
      "rgb(203, 213, 225)",
    ]);
    await page.hover(row(1));
    assert.equal(
      await page.$eval(row(1), (one) => getComputedStyle(one).backgroundColor),
      "rgb(6, 78, 59)",
    );
    await page.keyboard.press("Escape");
    await page.click("[data-open-settings]");
    assert.equal(
      await page.$eval(
        "[data-setting-card] nav a",
        (link) => getComputedStyle(link).color,
      ),
      "rgb(209, 213, 219)",
    );
    await page.close();
  });
});
