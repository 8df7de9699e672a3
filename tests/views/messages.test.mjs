// The message list: bubbles in both appearances, footers, menus, the avatar rule, scrolling
// and hostile content.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";

import {
  boxOf,
  conversation,
  entry,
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

const t0 = Date.UTC(2024, 0, 1, 9, 5); // 09:05 in the browser's time zone (UTC)
const greeting = entry(t0, "assistant", "Hello! How can I assist you?", {
  model: "none",
});
const question = entry(
  t0 + 60_000,
  "user",
  "# Not a *heading*\n  two  spaces",
  {
    tokenCount: 12,
    tokenCost: 0.000012,
  },
);
const answer = entry(t0 + 60_001, "assistant", "An answer.", {
  tokenCount: 0,
  tokenCost: 0,
});
const failed = entry(t0 + 120_000, "assistant", "partial", {
  state: "error",
  status: "Incorrect API key provided.",
  tokenCount: 3,
});
/** A PNG's pixels as grey levels, one byte each, read by ImageMagick. */
const grey = (png) =>
  Array.from(
    execFileSync(
      "convert",
      ["png:-", "-colorspace", "gray", "-depth", "8", "gray:-"],
      {
        input: png,
      },
    ),
  );

const seed = conversation([greeting, question, answer, failed]);
const box = (created) => `[data-created="${created}"] [data-entry-text]`;
const row = (created) => `[data-created="${created}"]`;

describe("bubbles", () => {
  test("content box colours at rest and under the pointer, light and dark, errors alike", async () => {
    for (const [scheme, normal, hovered] of [
      ["light", "rgb(245, 245, 245)", "rgb(250, 250, 250)"],
      ["dark", "rgb(23, 23, 23)", "rgb(10, 10, 10)"],
    ]) {
      const page = await browser.open(seed, { colorScheme: scheme });
      const colour = (created) =>
        styleOf(page, box(created), "background-color");
      assert.equal(await colour(question.created), normal, scheme);
      await page.hover(box(question.created));
      assert.equal(await colour(question.created), hovered, scheme);
      assert.equal(await colour(failed.created), "rgb(127, 29, 29)", scheme);
      await page.hover(box(failed.created));
      assert.equal(await colour(failed.created), "rgb(153, 27, 27)", scheme);
      await page.close();
    }
  });

  test("layout: 1 rem row padding, 1.5 rem gap, 3.5 rem avatar, rounded selectable box", async () => {
    const page = await browser.open(seed);
    const bubble = `${row(answer.created)} > div`;
    assert.equal(await styleOf(page, bubble, "padding"), "16px");
    assert.equal(await styleOf(page, bubble, "column-gap"), "24px");
    const avatar = await boxOf(page, `${bubble} > div:first-child`);
    assert.deepEqual([avatar.width, avatar.height], [56, 56]);
    const content = box(answer.created);
    assert.equal(await styleOf(page, content, "border-radius"), "16px");
    assert.equal(await styleOf(page, content, "padding"), "16px");
    assert.equal(await styleOf(page, content, "user-select"), "text");
    assert.equal(await styleOf(page, content, "max-width"), "none");
    await page.close();
  });

  test("the content box's shadow looks like the cards' small blurred shadow, pixel for pixel within 4 of 255 levels", async () => {
    const page = await browser.open(seed);
    // Three boxes of the content box's size and colour side by side on one plain ground:
    // with the content box's shadow, with the cards' `shadow`, and with none.
    const shadow = await styleOf(page, box(answer.created), "box-shadow");
    await page.evaluate((shadow) => {
      const ground = document.createElement("div");
      ground.style.cssText =
        "position:fixed;inset:0;z-index:99;background:#fff";
      for (const [index, look] of ["answer", "card", "none"].entries()) {
        const sample = document.createElement("div");
        sample.dataset.sample = look;
        sample.className = look === "card" ? "shadow" : "";
        sample.style.cssText = `position:absolute;left:${20 + index * 140}px;top:20px;width:100px;height:60px;border-radius:16px;background:#f5f5f5`;
        if (look === "answer") sample.style.boxShadow = shadow;
        ground.append(sample);
      }
      document.body.append(ground);
    }, shadow);
    const looks = {};
    for (const look of ["answer", "card", "none"]) {
      const { x, y } = await boxOf(page, `[data-sample="${look}"]`);
      looks[look] = grey(
        await page.screenshot({
          clip: { x: x - 10, y: y - 10, width: 120, height: 80 },
        }),
      );
    }
    const widest = (a, b) =>
      a.reduce(
        (most, value, index) => Math.max(most, Math.abs(value - b[index])),
        0,
      );
    assert.ok(widest(looks.answer, looks.card) <= 4);
    // The comparison can see a shadow at all.
    assert.ok(widest(looks.card, looks.none) >= 15);
    await page.close();
  });

  test("a user entry is plain text with its spaces and line breaks; it has no robot", async () => {
    const page = await browser.open(seed);
    const text = await page.$eval(
      box(question.created),
      (el) => el.firstElementChild.outerHTML,
    );
    assert.equal(
      text,
      '<div class="whitespace-pre-wrap"># Not a *heading*\n  two  spaces</div>',
    );
    assert.equal(
      await page.$eval(
        `${row(question.created)} > div > div:first-child`,
        (slot) => slot.childElementCount,
      ),
      0,
    );
    await page.close();
  });

  test("footers: time always, count and cost only when present and not zero", async () => {
    const page = await browser.open(seed);
    const footer = (created) =>
      page.$eval(
        `${row(created)} > div > div:last-child > div:last-child`,
        (el) => el.innerText.split(/\s+/),
      );
    assert.deepEqual(await footer(greeting.created), ["09:05"]);
    assert.deepEqual(await footer(question.created), [
      "09:06",
      "12",
      "0.000012",
    ]);
    assert.deepEqual(await footer(answer.created), ["09:06"]);
    assert.deepEqual(await footer(failed.created), ["09:07"]); // errors show their time only
    const footerStyle = `${row(question.created)} > div > div:last-child > div:last-child`;
    assert.equal(await styleOf(page, footerStyle, "font-size"), "12px");
    assert.equal(await styleOf(page, footerStyle, "color"), "rgb(64, 64, 64)");
    assert.equal(await styleOf(page, footerStyle, "column-gap"), "16px");
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(
      await styleOf(page, footerStyle, "color"),
      "rgb(163, 163, 163)",
    );
    await page.close();
  });

  test("an error entry shows its status, not its content", async () => {
    const page = await browser.open(seed);
    assert.equal(
      await page.textContent(box(failed.created)),
      "Incorrect API key provided.",
    );
    assert.equal(
      await styleOf(page, box(failed.created), "color"),
      "rgb(255, 255, 255)",
    );
    await page.close();
  });
});

describe("entries edited by hand", () => {
  test("one the views cannot draw is left out; the others, the title bar and the composer draw, and nothing is written", async () => {
    const odd = [
      entry(t0 + 1, "user", "cost as a text", { tokenCost: "0.1" }),
      entry(t0 + 2, "assistant", "cost as an object", { tokenCost: {} }),
      entry(1e16, "user", "past every date"),
      entry(t0 + 3, "assistant", "no such state", { state: "pending" }),
    ];
    const stored = conversation([greeting, ...odd, question]);
    const errorsBefore = browser.pageErrors.length;
    const page = await browser.open(stored);
    const shown = await page.$$eval("[data-created]", (rows) =>
      rows.map((row) => row.querySelector("[data-entry-text]").textContent),
    );
    assert.deepEqual(shown, [greeting.content, question.content]);
    assert.equal(await page.textContent("[data-drag-region]"), "Quillet");
    assert.ok(await page.isVisible("textarea"));
    // The composer still takes text, and the list's menu still offers its items.
    await page.fill("textarea", "still typing");
    await page.click(box(question.created), { button: "right" });
    assert.ok(await page.isVisible("text=Delete the message"));
    assert.deepEqual(await hostCalls(page, "store.splice"), []);
    assert.deepEqual(await hostCalls(page, "store.set"), []);
    assert.deepEqual(browser.pageErrors.slice(errorsBefore), []);
    await page.close();
  });
});

describe("context menus", () => {
  // "Clear History" first; what the program adds comes after it.
  const kListItems = ["Clear History", "Export conversation…"];
  const menuItems = (page) =>
    page.$$eval(
      '[data-context-menu][data-open="true"] [role="menuitem"]',
      (items) => items.map((item) => item.textContent),
    );

  test("an entry's menu: its two items; the list menu never opens with it", async () => {
    const page = await browser.open(seed);
    await recordFades(page);
    await page.click(box(answer.created), { button: "right" });
    // The two deletion items first; what the program adds comes after them.
    assert.deepEqual(await menuItems(page), [
      "Delete the message",
      "Delete everything below",
      "Copy",
    ]);
    const menu = '[data-context-menu][data-open="true"]';
    assert.equal(await styleOf(page, menu, "z-index"), "30");
    assert.equal(await styleOf(page, menu, "padding"), "4px");
    assert.deepEqual(await page.evaluate(() => window.__fades), [
      ["menu", "0→1", 300, "cubic-bezier(0.4, 0, 0.2, 1)"],
    ]);
    const item = `${menu} [role="menuitem"]`;
    assert.equal(await styleOf(page, item, "padding"), "8px");
    assert.equal(await styleOf(page, item, "font-size"), "16px");
    assert.equal(await styleOf(page, item, "line-height"), "24px");
    assert.deepEqual(
      await page.$eval(`${item} svg`, (svg) => [
        svg.getBoundingClientRect().width,
        svg.getBoundingClientRect().height,
      ]),
      [20, 20],
    );
    await page.hover(item);
    assert.equal(await styleOf(page, item, "color"), "rgb(52, 211, 153)");
    await page.close();
  });

  test("opens at the pointer, or 16 px inside the right edge; parks on an outside press", async () => {
    const page = await browser.open(seed);
    const target = await boxOf(page, box(answer.created));
    await page.mouse.click(target.left + 10, target.top + 10, {
      button: "right",
    });
    const menu = await boxOf(page, '[data-context-menu][data-open="true"]');
    // Pointer events carry whole pixels.
    assert.deepEqual(
      [menu.left, menu.top],
      [Math.floor(target.left + 10), Math.floor(target.top + 10)],
    );
    // The whole-list menu near the right edge.
    await page.mouse.click(1010, target.top + 10, { button: "right" });
    assert.deepEqual(await menuItems(page), kListItems);
    const edge = await boxOf(page, '[data-context-menu][data-open="true"]');
    assert.equal(edge.right, 1024 - 16);
    assert.equal(edge.top, Math.floor(target.top + 10));
    // A press elsewhere parks it at once.
    await page.mouse.click(500, 5);
    assert.equal(
      await page.$$eval(
        '[data-context-menu][data-open="true"]',
        (m) => m.length,
      ),
      0,
    );
    const parked = await page.$$eval("[data-context-menu]", (menus) =>
      menus.map((m) => [
        m.style.left,
        m.style.top,
        getComputedStyle(m).opacity,
      ]),
    );
    assert.ok(
      parked.every((p) => p.join() === "-9999px,-9999px,0"),
      JSON.stringify(parked),
    );
    await page.close();
  });

  test("avatars, footers and the space below open the list menu; an error bubble opens none", async () => {
    const page = await browser.open(seed);
    for (const target of [
      `${row(answer.created)} > div > div:first-child`,
      `${row(question.created)} > div > div:last-child > div:last-child`,
    ]) {
      await page.click(target, { button: "right" });
      assert.deepEqual(await menuItems(page), kListItems, target);
    }
    await page.click(box(failed.created), { button: "right" });
    assert.deepEqual(await menuItems(page), []);
    await page.close();
  });

  test("choosing an item closes the menu, then edits the conversation", async () => {
    const page = await browser.open(seed);
    await page.click(box(question.created), { button: "right" });
    await page.click(
      '[data-context-menu][data-open="true"] >> text=Delete everything below',
    );
    await page.waitForFunction(
      () => document.querySelectorAll("[data-created]").length === 1,
    );
    assert.equal(
      await page.$$eval(
        '[data-context-menu][data-open="true"]',
        (m) => m.length,
      ),
      0,
    );
    await page.click("[data-chat-box]", {
      button: "right",
      position: { x: 500, y: 400 },
    });
    await page.click(
      '[data-context-menu][data-open="true"] >> text=Clear History',
    );
    await page.waitForFunction(
      () =>
        document.querySelector("[data-entry-text]")?.textContent ===
        "Hello! How can I assist you?",
    );
    assert.ok(
      (await hostCalls(page)).some((call) => call.name.startsWith("store.")),
    );
    await page.close();
  });
});

describe("animations", () => {
  const frameOf = (page, created) =>
    page.$eval(
      `${row(created)} > div > div:first-child svg`,
      (svg) => svg.innerHTML,
    );

  test("only the last entry's robot moves; the waiting dots play", async () => {
    const pending = entry(t0 + 200_000, "assistant", "", { state: "await" });
    const page = await browser.open(conversation([greeting, answer, pending]));
    await page.waitForSelector(`${row(pending.created)} svg`);
    await page.waitForSelector(`${row(answer.created)} svg`);
    const still = await frameOf(page, answer.created);
    const moving = await frameOf(page, pending.created);
    const dots = await page.$eval(
      `${box(pending.created)} svg`,
      (svg) => svg.innerHTML,
    );
    await page.waitForTimeout(400);
    assert.equal(await frameOf(page, answer.created), still);
    assert.notEqual(await frameOf(page, pending.created), moving);
    assert.notEqual(
      await page.$eval(`${box(pending.created)} svg`, (svg) => svg.innerHTML),
      dots,
    );
    await page.close();
  });

  test("the animations play under a policy without eval", async () => {
    // The server sends script-src 'self' 'wasm-unsafe-eval'; nothing may be refused.
    const page = await browser.open(seed);
    await page.waitForSelector(`${row(answer.created)} svg`);
    assert.deepEqual(
      browser.pageErrors.filter((e) => !e.includes("404")),
      [],
    );
    await page.close();
  });
});

describe("the list follows the conversation", () => {
  test("the first frame with the composer shows the end of a long conversation", async () => {
    const many = Array.from({ length: 1000 }, (_, i) =>
      entry(
        t0 + i * 1000,
        i % 2 ? "assistant" : "user",
        `Entry ${i}\n\n- with\n- a list\n\n${"and some words ".repeat(40)}`,
      ),
    );
    // Looks at the document in each of the first frames, before the frame is painted.
    const watchFrames = () => {
      window.__frames = [];
      const look = () => {
        const area = document.querySelector("[data-chat-box]");
        if (document.querySelector("textarea"))
          window.__frames.push({
            entries: area?.querySelectorAll("[data-created]").length ?? 0,
            fromEnd: area
              ? Math.round(
                  area.scrollHeight - area.scrollTop - area.clientHeight,
                )
              : null,
          });
        if (window.__frames.length < 3) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    };
    const page = await browser.open(conversation(many), {
      beforeLoad: watchFrames,
    });
    await page.waitForFunction(() => window.__frames.length >= 3);
    const [first] = await page.evaluate(() => window.__frames);
    assert.ok(first.entries >= 2, `${first.entries} entries drawn`);
    assert.equal(first.fromEnd, 0);
    await page.close();
  });

  test("scrolls to the end, and an unchanged entry keeps its elements", async () => {
    const many = Array.from({ length: 40 }, (_, i) =>
      entry(
        t0 + i * 1000,
        i % 2 ? "assistant" : "user",
        `Entry ${i}\n\nwith a second paragraph`,
      ),
    );
    const page = await browser.open(conversation(many));
    const atEnd = () =>
      page.$eval(
        "[data-chat-box]",
        (area) => area.scrollHeight - area.scrollTop - area.clientHeight < 2,
      );
    await page.waitForFunction(() => {
      const area = document.querySelector("[data-chat-box]");
      return area.scrollHeight - area.scrollTop - area.clientHeight < 2;
    });
    // The newest few are drawn first; the older ones come in at the top.
    await page.$eval("[data-chat-box]", (area) =>
      area.scrollTo({ top: 0, behavior: "instant" }),
    );
    await page.waitForSelector(box(many[0].created));
    await page.$eval(box(many[3].created), (el) => (el.__mark = true));
    // Deleting an entry in the middle scrolls to the end again.
    await page.click(box(many[20].created), { button: "right" });
    await page.click(
      '[data-context-menu][data-open="true"] >> text=Delete the message',
    );
    await page.waitForFunction(
      () => document.querySelectorAll("[data-created]").length === 39,
    );
    await page.waitForFunction(() => {
      const area = document.querySelector("[data-chat-box]");
      return area.scrollHeight - area.scrollTop - area.clientHeight < 2;
    });
    assert.ok(await atEnd());
    assert.equal(
      await page.$eval(box(many[3].created), (el) => el.__mark),
      true,
    );
    await page.close();
  });

  test("a long conversation draws its newest entries first and older ones as the user scrolls up", async () => {
    const answerText = (i) =>
      `## Answer ${i}\n\nSome **bold** text and \`code\`.\n\n- one\n- two\n\n\`\`\`js\nconst x = ${i};\n\`\`\``;
    const long = Array.from({ length: 2000 }, (_, i) =>
      i % 2
        ? entry(t0 + i * 1000, "assistant", answerText(i))
        : entry(t0 + i * 1000, "user", `Question ${i}`),
    );
    const page = await browser.open(conversation(long));
    const drawn = () =>
      page.$$eval("[data-created]", (all) =>
        all.map((el) => Number(el.dataset.created)),
      );
    // At the end, with the glide there over: Chromium carries a glide's last pixel on past a
    // jump to the top, which moves the watched entry below by that pixel.
    const atEnd = async () => {
      await page.waitForFunction(() => {
        const area = document.querySelector("[data-chat-box]");
        return area.scrollHeight - area.scrollTop - area.clientHeight < 2;
      });
      await page.$eval(
        "[data-chat-box]",
        (area) =>
          new Promise((resolve) => {
            let last = -1;
            let still = 0;
            const watch = () => {
              still = area.scrollTop === last ? still + 1 : 0;
              last = area.scrollTop;
              if (still === 3) resolve();
              else requestAnimationFrame(watch);
            };
            watch();
          }),
      );
    };
    await atEnd();
    const createdOf = (from, to) => long.slice(from, to).map((e) => e.created);
    assert.deepEqual(await drawn(), createdOf(1996, 2000));

    // Each scroll to the top brings in the next older batch above, and the entry that was at
    // the top of the view stays where it was on screen.
    for (const oldest of [1956, 1916]) {
      const watched = row(long[oldest + 40].created);
      const before = await page.$eval(
        "[data-chat-box]",
        (area, selector) => {
          area.scrollTo({ top: 0, behavior: "instant" });
          return document.querySelector(selector).getBoundingClientRect().top;
        },
        watched,
      );
      await page.waitForSelector(row(long[oldest].created));
      assert.deepEqual(await drawn(), createdOf(oldest, 2000));
      const after = (await boxOf(page, watched)).top;
      assert.ok(Math.abs(after - before) < 1, `${before} → ${after}`);
    }

    // A new message scrolls to the end, and the older entries stay drawn.
    await page.click("textarea");
    await page.keyboard.type("One more");
    await page.keyboard.press("Enter");
    await page.waitForSelector('[data-state="error"]');
    await atEnd();
    assert.equal((await drawn()).length, 86);

    // "Delete everything below" on the oldest drawn entry keeps what is drawn above it (the
    // click scrolled to the top, which drew the next batch).
    await page.$eval("[data-chat-box]", (area) =>
      area.scrollTo({ top: 0, behavior: "instant" }),
    );
    await page.waitForSelector(row(long[1876].created));
    await page.click(box(long[1876].created), { button: "right" });
    await page.click(
      '[data-context-menu][data-open="true"] >> text=Delete everything below',
    );
    await page.waitForFunction(
      (last) =>
        [...document.querySelectorAll("[data-created]")].at(-1).dataset
          .created === String(last),
      long[1875].created,
    );
    assert.deepEqual(await drawn(), createdOf(1836, 1876));
    await atEnd();
    await page.close();
  });

  test("short entries are drawn until they fill the view, so that the user can scroll up to older ones", async () => {
    const short = Array.from({ length: 200 }, (_, i) =>
      entry(t0 + i * 1000, i % 2 ? "assistant" : "user", `Short ${i}`),
    );
    const page = await browser.open(conversation(short), {
      width: 800,
      height: 1400,
    });
    await page.waitForSelector(row(short[199].created));
    await page.waitForFunction(() => {
      const area = document.querySelector("[data-chat-box]");
      return area.scrollHeight > area.clientHeight;
    });
    const drawn = () => page.$$eval("[data-created]", (all) => all.length);
    const atFirst = await drawn();
    assert.ok(atFirst > 4 && atFirst < 200, `${atFirst} drawn`);
    // So does a window made taller (the view, scrolled to its end, moves up to its top).
    await page.setViewportSize({ width: 800, height: 6000 });
    await page.waitForFunction(() => {
      const area = document.querySelector("[data-chat-box]");
      return area.clientHeight > 5000 && area.scrollHeight > area.clientHeight;
    });
    assert.ok((await drawn()) > atFirst);
    await page.close();
  });

  test("thousands of entries, long words, emoji and right-to-left text stay inside the window", async () => {
    const word = "x".repeat(5000);
    // The long entries are the newest, so that they are among those drawn at first.
    const hostile = [
      ...Array.from({ length: 3000 }, (_, i) =>
        entry(t0 + i, i % 2 ? "assistant" : "user", `Message ${i} שלום 👋`),
      ),
      entry(t0 + 3000, "user", word),
      entry(
        t0 + 3001,
        "assistant",
        `${word}\n\n\`\`\`\n${"y".repeat(4000)}\n\`\`\``,
      ),
      entry(t0 + 3002, "user", "😀".repeat(800) + " مرحبا بالعالم ".repeat(80)),
      entry(
        t0 + 3003,
        "assistant",
        "| a | b |\n|---|---|\n| " + "z".repeat(3000) + " | 1 |",
      ),
    ];
    const page = await browser.open(conversation(hostile), {
      width: 800,
      height: 600,
    });
    await page.waitForSelector(`[data-created="${t0 + 3003}"]`);
    const overflow = await page.evaluate(() => {
      const widest = Math.max(
        ...[...document.querySelectorAll("[data-entry-text]")].map(
          (el) => el.getBoundingClientRect().right,
        ),
      );
      return {
        page: [document.documentElement.scrollWidth, document.body.scrollWidth],
        list: document.querySelector("[data-chat-box]").scrollWidth,
        widest,
      };
    });
    assert.deepEqual(overflow.page, [800, 800]);
    assert.ok(overflow.list <= 800, JSON.stringify(overflow));
    assert.ok(overflow.widest <= 800, JSON.stringify(overflow));
    // The composer is still where it belongs.
    const composer = await boxOf(page, "textarea");
    assert.equal(composer.bottom, 600);
    await page.close();
  });
});
