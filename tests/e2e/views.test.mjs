// The interface in the real program: a message streamed from a local Chat Completions service,
// settings typed into the dialog surviving a restart, and an answer of hostile Markdown.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { createMockServer } from "../../tools/mock-openai/server.js";
import { eventually } from "./lib/desktop.mjs";
import { keyFieldFromKeyring } from "./lib/keyring.mjs";
import { startQuillet } from "./lib/quillet.mjs";

const kEnter = "\uE007";
const kEscape = "\uE00C";

/** Types `text` (keys as WebDriver names them) into whatever has the focus. */
function typeKeys(session, text) {
  const keys = [...text].flatMap((key) => [
    { type: "keyDown", value: key },
    { type: "keyUp", value: key },
  ]);
  return session.performActions([
    { type: "key", id: "keyboard", actions: keys },
  ]);
}

const focus = (session, selector) =>
  session.execute("document.querySelector(arguments[0]).focus();", [selector]);
/** Clicks the element once it is there: the interface draws once the stored values are loaded. */
async function click(session, selector) {
  await eventually(selector, () =>
    session.execute("return !!document.querySelector(arguments[0]);", [
      selector,
    ]),
  );
  await session.execute("document.querySelector(arguments[0]).click();", [
    selector,
  ]);
}
const text = (session, selector) =>
  session.execute(
    "return document.querySelector(arguments[0])?.textContent ?? null;",
    [selector],
  );

/** Sets the API key and base URL by typing into the settings dialog, then closes it with Escape. */
async function enterSettings(session, key, baseURL) {
  await click(session, "[data-open-settings]");
  // Editing the key field before the keyring's key is in would race it.
  await keyFieldFromKeyring(session);
  // Empty each field first: the key field shows a key an earlier run left in the keyring, the
  // URL field the default address while nothing is stored.
  for (const [setting, value] of [
    ["_token", key],
    ["openai_base_url", baseURL],
  ]) {
    await session.execute(
      `const field = document.querySelector(arguments[0]);
       field.focus(); field.select();`,
      [`[data-setting="${setting}"]`],
    );
    await typeKeys(session, "\uE003"); // Backspace
    await typeKeys(session, value);
  }
  await typeKeys(session, kEscape);
  assert.equal(
    await session.execute("return !!document.querySelector('[data-modal]');"),
    false,
  );
}

describe("the interface in the program", () => {
  let server;
  before(async () => {
    server = await createMockServer({
      answer:
        "Hello **there**.\n\n```js\nlet x = 1;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |",
      pieceDelayMs: 5,
    });
  });
  after(() => server?.close());

  test('"Hi" and Enter: the answer streams into a bubble and the totals grow; settings survive a restart', async () => {
    let quillet = await startQuillet();
    try {
      const { session } = quillet;
      // The interface draws once the stored values are loaded, a moment after the document.
      await eventually("the first draw", () =>
        session.execute("return !!document.querySelector(arguments[0]);", [
          '[data-total="token"]',
        ]),
      );
      assert.equal(await text(session, '[data-total="token"]'), "0");
      await enterSettings(session, "sk-test-123", server.baseURL);
      await focus(session, "textarea");
      await typeKeys(session, "Hi" + kEnter);
      const answer =
        '[data-role="assistant"][data-state="done"]:last-child [data-entry-text]';
      await eventually("the streamed answer", async () =>
        (await text(session, answer))?.startsWith("Hello there."),
      );
      const tree = await session.execute(
        "const box = document.querySelector(arguments[0]); return [box.querySelector('strong')?.textContent, !!box.querySelector('pre code'), !!box.querySelector('table')];",
        [answer],
      );
      assert.deepEqual(tree, ["there", true, true]);
      assert.equal(
        await session.execute(
          "return document.querySelector('textarea').value;",
        ),
        "",
      );
      // The prompt's count (9 for the greeting and "Hi") plus the answer's.
      await eventually(
        "the totals",
        async () => Number(await text(session, '[data-total="token"]')) > 9,
      );
      assert.match(await text(session, '[data-total="cost"]'), /^0\.\d{7}$/);
      const sent = JSON.parse(server.requests.at(-1).body);
      assert.deepEqual(sent.messages.at(-2), { role: "user", content: "Hi" });
      assert.equal(
        server.requests.at(-1).headers.authorization,
        "Bearer sk-test-123",
      );
    } finally {
      await quillet.stop();
    }

    quillet = await startQuillet();
    try {
      const { session } = quillet;
      await click(session, "[data-open-settings]");
      await keyFieldFromKeyring(session);
      const fields = await session.execute(
        `return ['_token', 'openai_base_url'].map((key) =>
           document.querySelector('[data-setting="' + key + '"]').value);`,
      );
      assert.deepEqual(fields, ["sk-test-123", server.baseURL]);
      // The conversation is still there too.
      assert.ok(
        (await text(session, '[data-role="user"] [data-entry-text]'))?.includes(
          "Hi",
        ),
      );
    } finally {
      await quillet.stop();
    }
  });

  test("an answer of raw HTML and unsafe links runs nothing", async () => {
    const hostile = await createMockServer({
      answer: [
        "<script>window.pwned = 'script'</script>",
        '<img src="x" onerror="window.pwned = \'img\'">',
        "Inline <b onmouseover=\"window.pwned = 'hover'\">bold</b> and <iframe src=\"javascript:parent.pwned='frame'\"></iframe>",
        "[run](javascript:window.pwned='link') [data](data:text/html,<script>parent.pwned='data'</script>) ![pic](javascript:window.pwned='image')",
        "<a href=\"javascript:window.pwned='raw'\">raw link</a> [fine](https://example.com)",
      ].join("\n\n"),
      pieceDelayMs: 1,
    });
    const quillet = await startQuillet();
    try {
      const { session } = quillet;
      await enterSettings(session, "sk-test-123", hostile.baseURL);
      await focus(session, "textarea");
      await typeKeys(session, "Show me" + kEnter);
      const box = '[data-role="assistant"]:last-child [data-entry-text]';
      await eventually("the hostile answer", async () =>
        (await text(session, box))?.includes("raw link"),
      );
      const found = await session.execute(
        `const box = document.querySelector(arguments[0]);
         // Press every emptied link and hover every element, as a curious user would.
         for (const link of box.querySelectorAll('a:not([href^="https:"])')) link.click();
         for (const el of box.querySelectorAll('*')) el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
         return {
           elements: [...box.querySelectorAll('script, iframe, img[onerror], [onmouseover]')].length,
           handlers: [...box.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => a.name.startsWith('on'))).length,
           hrefs: [...box.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.target]),
           images: [...box.querySelectorAll('img')].map((img) => img.getAttribute('src')),
           shownAsText: box.textContent.includes('<script>'),
         };`,
        [box],
      );
      assert.deepEqual(found, {
        elements: 0,
        handlers: 0,
        hrefs: [
          ["", "_blank"],
          ["", "_blank"],
          ["https://example.com", "_blank"],
        ],
        images: [""],
        shownAsText: true,
      });
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await session.execute("return window.pwned ?? null;"), null);
      // The document is still the program's own.
      assert.match(await session.url(), /^quillet:\/\/localhost\/index\.html/);
    } finally {
      await quillet.stop();
      await hostile.close();
    }
  });
});
