// Find in the conversation (highlights, count, steps, entries not drawn yet, hostile queries)
// and where "Regenerate" is offered.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { conversation, entry, startBrowser } from "./lib/browser.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser.close());

const t0 = Date.UTC(2024, 0, 1, 9, 5);
// Resources the stand-in host does not serve are no fault of the page's scripts.
const scriptErrors = () =>
  browser.pageErrors.filter(
    (error) => !error.includes("Failed to load resource"),
  );

describe("the bubble menus", () => {
  const menuItems = (page) =>
    page.$$eval(
      '[data-context-menu][data-open="true"] [role="menuitem"]',
      (items) => items.map((item) => item.textContent),
    );
  const box = (created) => `[data-created="${created}"] [data-entry-text]`;
  // Every entry that did not fail also offers "Copy" after the deletions.
  const deletions = ["Delete the message", "Delete everything below", "Copy"];

  test('"Regenerate" comes after the deletion items, only on a last answer that follows a user entry', async () => {
    const greeting = entry(t0, "assistant", "Hello! How can I assist you?");
    const question = entry(t0 + 1, "user", "Hi");
    const answer = entry(t0 + 2, "assistant", "Hello");
    const cases = [
      {
        list: [greeting, question, answer],
        menus: [
          [greeting, deletions],
          [question, deletions],
          [answer, [...deletions, "Regenerate"]],
        ],
      },
      // Two answers in a row, and an answer that failed: nothing to regenerate.
      { list: [question, greeting, answer], menus: [[answer, deletions]] },
      {
        list: [
          question,
          { ...answer, state: "error", status: "Connection error." },
        ],
        menus: [[answer, []]],
      },
    ];
    for (const { list, menus } of cases) {
      const page = await browser.open(conversation(list));
      for (const [target, items] of menus) {
        await page.click(box(target.created), { button: "right" });
        assert.deepEqual(await menuItems(page), items, target.content);
        // A press outside closes the menu, which may lie over the next entry.
        await page.mouse.click(2, 2);
      }
      await page.close();
    }
  });
});

describe("find in the conversation", () => {
  // 1,000 entries; every 50th holds the word twice, once in bold in an answer.
  const entries = Array.from({ length: 1000 }, (_, i) =>
    entry(
      t0 + i,
      i % 2 ? "assistant" : "user",
      i % 50 === 17
        ? `Entry ${i}: a Needle here and a **needle** there.`
        : `Entry ${i}: hay and more hay.`,
    ),
  );
  const total = 40;

  const findState = (page) =>
    page.evaluate(() => {
      const area = document.querySelector("[data-chat-box]");
      const view = area.getBoundingClientRect();
      const current = [...(CSS.highlights.get("find-current") ?? [])][0];
      const box = current?.getBoundingClientRect();
      return {
        count: document.querySelector("[data-find-count]")?.textContent ?? null,
        matches: CSS.highlights.get("find-match")?.size ?? 0,
        current: current?.toString() ?? null,
        currentEntry:
          current?.startContainer.parentElement.closest("[data-created]")
            ?.dataset.created ?? null,
        inView: box ? box.top >= view.top && box.bottom <= view.bottom : false,
        drawn: document.querySelectorAll("[data-created]").length,
        focused: document.activeElement?.getAttribute("aria-label") ?? null,
      };
    });

  // The list glides to its end after the first draw; a query typed before it gets there starts
  // from wherever the view then is.
  const atEnd = (page) =>
    page.waitForFunction(() => {
      const area = document.querySelector("[data-chat-box]");
      return area.scrollHeight - area.scrollTop - area.clientHeight < 2;
    });

  test("Ctrl+F finds every match, drawn or not, steps through them and scrolls each into view", async () => {
    const page = await browser.open(conversation(entries));
    await atEnd(page);
    await page.keyboard.press("Control+f");
    assert.equal((await findState(page)).focused, "Find in conversation");
    await page.keyboard.insertText("needle");

    // The view is at the end, below every match: it starts on the last one.
    let state = await findState(page);
    assert.equal(state.count, `${total} of ${total}`);
    assert.equal(state.matches, 2, "the drawn entry's two matches");
    assert.equal(state.current.toLowerCase(), "needle");
    assert.equal(state.currentEntry, String(t0 + 967));
    assert.ok(state.inView);

    await page.keyboard.press("Shift+Enter");
    state = await findState(page);
    assert.equal(state.count, `${total - 1} of ${total}`);
    assert.equal(state.current, "Needle");

    // The next match back lies in an entry not drawn yet: the list draws down to it.
    assert.equal(await page.$(`[data-created="${t0 + 917}"]`), null);
    await page.keyboard.press("Shift+Enter");
    state = await findState(page);
    assert.equal(state.count, `${total - 2} of ${total}`);
    assert.equal(state.currentEntry, String(t0 + 917));
    assert.ok(state.inView);

    // Forward from the last match wraps to the first, at the top of the conversation.
    for (const key of ["Enter", "Enter", "Enter"])
      await page.keyboard.press(key);
    state = await findState(page);
    assert.equal(state.count, `1 of ${total}`);
    assert.equal(state.currentEntry, String(t0 + 17));
    assert.equal(state.drawn, 1000);
    assert.ok(state.inView);
    assert.equal(state.matches, total);

    await page.keyboard.press("Escape");
    state = await findState(page);
    assert.deepEqual(
      [state.count, state.matches, state.current],
      [null, 0, null],
    );
    assert.deepEqual(scriptErrors(), []);
    await page.close();
  });

  test("while the settings dialog is open, the list's keys leave the list alone", async () => {
    const page = await browser.open(conversation(entries.slice(-60)));
    await atEnd(page);
    await page.click('button[aria-label="Settings"]');
    await page.waitForSelector('[aria-modal="true"]');
    await page.keyboard.press("Control+f");
    assert.equal(await page.$('[aria-label="Find in conversation"]'), null);
    await page.keyboard.press("Escape");
    await page.waitForSelector('[aria-modal="true"]', { state: "detached" });
    // Closed, the same key opens the find field.
    await page.keyboard.press("Control+f");
    assert.equal((await findState(page)).focused, "Find in conversation");
    await page.close();
  });

  test("an empty query shows nothing; a 10,000-character query finds nothing and says so", async () => {
    const page = await browser.open(conversation(entries.slice(-60)));
    await atEnd(page);
    await page.keyboard.press("Control+f");
    await page.keyboard.type("hay");
    assert.equal((await findState(page)).matches > 0, true);
    await page.fill('[aria-label="Find in conversation"]', "");
    let state = await findState(page);
    assert.deepEqual([state.count, state.matches], ["", 0]);
    await page.keyboard.press("Enter");

    // Finding "hay" may have scrolled up to a match and drawn older entries: compare with now.
    const drawn = state.drawn;
    await page.fill('[aria-label="Find in conversation"]', "hay ".repeat(2500));
    state = await findState(page);
    assert.deepEqual([state.count, state.matches], ["No results", 0]);
    await page.keyboard.press("Shift+Enter");
    assert.equal(
      (await findState(page)).drawn,
      drawn,
      "no entry lost or added",
    );
    assert.deepEqual(scriptErrors(), []);
    await page.close();
  });
});
