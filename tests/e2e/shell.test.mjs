import assert from "node:assert/strict";
import { chmodSync, mkdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";

// The program's own folders under the desktop's data and cache homes (run.sh sets both).
const ownFolders = [process.env.XDG_DATA_HOME, process.env.XDG_CACHE_HOME].map(
  (home) => path.join(home, "com.morvant.quillet"),
);

describe("the host shell", () => {
  let quillet;
  before(async () => {
    // As a restored backup or an older build leaves them: open to every local user.
    for (const folder of ownFolders) {
      mkdirSync(folder, { recursive: true });
      chmodSync(folder, 0o755);
    }
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  test("keeps its data and cache folders to the user alone", () => {
    for (const folder of ownFolders)
      assert.equal((statSync(folder).mode & 0o777).toString(8), "700", folder);
  });

  test("opens the interface document from its own origin", async () => {
    assert.equal(await quillet.session.url(), "quillet://localhost/index.html");
    // The interface draws once the stored values are loaded, a moment after the document.
    const rootFilled = await quillet.session.executeAsync(
      `const done = arguments[0];
       const filled = () => document.getElementById('root').childElementCount > 0;
       const check = (left) => filled() || left === 0 ? done(filled()) : setTimeout(check, 50, left - 1);
       check(200);`,
    );
    assert.equal(rootFilled, true);
  });

  test("opens a 1024 × 768 window", async () => {
    const rect = await quillet.session.windowRect();
    assert.equal(rect.width, 1024);
    assert.equal(rect.height, 768);
  });

  test("serves every request from the asset table", async () => {
    const answers = await quillet.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const script = document.querySelector('script[type=module]').getAttribute('src');
       const font = [...document.styleSheets[0].cssRules]
         .find((rule) => rule instanceof CSSFontFaceRule)
         .style.getPropertyValue('src').match(/url\\("?([^")]+)"?\\)/)[1];
       const fontPath = new URL(font, location.href).pathname;
       const paths = ['/', '/index', '/settings', '/assets/missing.js',
         fontPath.replace('-', '%2D'), script + '?v=1#top'];
       Promise.all(paths.map(async (path) => {
         const response = await fetch(path);
         const body = new Uint8Array(await response.arrayBuffer());
         return { path, status: response.status, type: response.headers.get('content-type'),
                  head: new TextDecoder().decode(body.slice(0, 15)), length: body.length };
       })).then(done, (error) => done(String(error)));`,
    );
    const [root, index, settings, missing, font, script] = answers;
    for (const documentAnswer of [root, index, settings]) {
      assert.equal(documentAnswer.status, 200, documentAnswer.path);
      assert.match(documentAnswer.type, /^text\/html/, documentAnswer.path);
      assert.equal(documentAnswer.head, "<!doctype html>", documentAnswer.path);
    }
    assert.equal(missing.status, 200);
    assert.match(missing.type, /^text\/javascript/);
    assert.equal(missing.head, "<!doctype html>");
    assert.equal(font.status, 200);
    assert.equal(font.type, "application/font-woff");
    assert.equal(font.head.slice(0, 4), "wOF2");
    assert.equal(script.status, 200);
    assert.match(script.type, /^text\/javascript/);
    assert.ok(script.length > 1000);
  });

  test("refuses commands outside the permission set with the exact text", async () => {
    const cases = [
      ["dialog.message", "Command dialog.message not allowed by ACL"],
      ["window.unmaximize", "Command window.unmaximize not allowed by ACL"],
      ["app.exit", "Command app.exit not allowed by ACL"],
    ];
    for (const [name, text] of cases) {
      assert.deepEqual(await invokeInDocument(quillet.session, name, {}), {
        error: text,
      });
    }
  });

  test("describes its window to the document", async () => {
    const metadata = await quillet.session.execute(
      "return window.__QUILLET__.metadata;",
    );
    const { timeLocale, ...windows } = metadata;
    assert.deepEqual(windows, {
      currentWindow: { label: "main" },
      windows: [{ label: "main" }],
    });
    // From LC_ALL, LC_TIME or LANG; absent only where none names a locale tags can say.
    if (timeLocale !== undefined)
      assert.match(
        timeLocale,
        /^[a-z]{2,3}(-[A-Z][a-z]{3})?(-([A-Z]{2}|\d{3}))?(-u-hc-h23)?$/,
      );
  });
});
