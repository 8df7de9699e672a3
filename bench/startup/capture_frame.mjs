// The program's settled frame as static markup, for the start-up benchmark's static floors:
// an end-to-end build (WebDriver) of the same interface is started with the given folders,
// and once its document has stopped changing, the document is written out without its
// scripts, beside the normal build's style sheet and font, as the folder that
// `startup_floor DIR` serves. A scrolled element is marked so that a line of script scrolls
// it to its end before the floor's first frame, as the program shows a stored conversation.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";

import { freePort } from "../../tests/e2e/lib/quillet.mjs";
import { Session } from "../../tests/e2e/lib/webdriver.mjs";

const SCROLL_MARK = "data-floor-scroll-end";
const STILL_MS = 1500;
const CAPTURE_DEADLINE_MS = 30000;

// Runs in the document: its markup once nothing in it but an animation's picture changed for
// `still` ms.
const settledMarkup = `
  const [still, mark, done] = arguments;
  let changed = performance.now();
  const watcher = new MutationObserver((records) => {
    if (records.some((record) => !record.target.closest?.("svg") &&
                                 !record.target.parentElement?.closest("svg")))
      changed = performance.now();
  });
  watcher.observe(document.documentElement,
                  { subtree: true, childList: true, attributes: true, characterData: true });
  const check = () => {
    if (performance.now() - changed < still) return setTimeout(check, 100);
    watcher.disconnect();
    const scrolled = [];
    for (const element of document.querySelectorAll("*")) {
      if (element.scrollTop <= 0) continue;
      scrolled.push({
        tag: element.tagName,
        atEnd: element.scrollHeight - element.clientHeight - element.scrollTop < 2,
      });
      element.setAttribute(mark, "");
    }
    const copy = document.documentElement.cloneNode(true);
    for (const element of document.querySelectorAll("[" + mark + "]"))
      element.removeAttribute(mark);
    for (const element of copy.querySelectorAll("script, link[rel=modulepreload]"))
      element.remove();
    done({ html: "<!doctype html>" + copy.outerHTML, scrolled });
  };
  check();`;

// The host lays the window's material behind the document as a user style sheet, which is no
// part of the document's markup; on a display without a compositor (Xvfb) its opaque values.
const materialSheet = fileURLToPath(
  new URL("../../src/platform/gtk/styles/material.css", import.meta.url),
);
const opaqueMaterial =
  ":root { --quillet-material-radius: 0; --quillet-material-light-alpha: 1; --quillet-material-dark-alpha: 1; }";

// What the floor adds to the markup. The program's first text layout loads its font before its
// first frame; a static page would paint its text in a fallback font first and lay it out
// again when the font arrives, a second full paint and a list no longer at its end. So the
// font is fetched from the start, the page stays unpainted until it is in, and then the one
// line of script scrolls the marked elements to their end at once (their style glides) before
// the first frame.
const holdUntilFont = (fontHref) =>
  `<link rel="preload" href="${fontHref}" as="font" type="font/woff2" crossorigin>` +
  `<style id="floor-hold">html{visibility:hidden}</style>`;
const showAtEnd =
  `<script>Promise.all([...document.fonts].map((f)=>f.load())).then(()=>{` +
  `for(const e of document.querySelectorAll("[${SCROLL_MARK}]"))e.scrollTo({top:e.scrollHeight,behavior:"instant"});` +
  `document.getElementById("floor-hold").remove()})</script>`;

// WebKitWebDriver with a session on `binary`; stop() ends both.
async function startUnderDriver(binary, env) {
  const port = await freePort();
  const driver = spawn(
    "WebKitWebDriver",
    [`--port=${port}`, "--host=127.0.0.1"],
    {
      env: { ...process.env, ...env },
      stdio: "ignore",
    },
  );
  const base = `http://127.0.0.1:${port}`;
  const ended = new Promise((resolve) => driver.on("exit", resolve));
  for (let attempt = 0; ; attempt++) {
    if (attempt === 100)
      throw new Error("WebKitWebDriver did not start within 10 s");
    if (driver.exitCode !== null)
      throw new Error(`WebKitWebDriver ended (${driver.exitCode})`);
    const listening = await fetch(`${base}/status`).then(
      (answer) => answer.ok,
      () => false,
    );
    if (listening) break;
    await delay(100);
  }
  const session = await Session.create(base, {
    alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } },
  });
  return {
    session,
    async stop() {
      await session.delete().catch(() => {});
      driver.kill();
      await ended;
    },
  };
}

/**
 * Writes the frame of `automationBinary`, started with `env`, into `folder` (index.html and
 * the style sheet and font of `dist`, the normal build's interface); returns what was
 * scrolled.
 */
export async function captureFrame({ automationBinary, env, dist, folder }) {
  const program = await startUnderDriver(automationBinary, env);
  let captured;
  try {
    captured = await Promise.race([
      program.session.executeAsync(settledMarkup, [STILL_MS, SCROLL_MARK]),
      delay(CAPTURE_DEADLINE_MS).then(() => {
        throw new Error(
          `the document did not stop changing within ${CAPTURE_DEADLINE_MS} ms`,
        );
      }),
    ]);
  } finally {
    await program.stop();
  }
  if (/quillet:\/\//.test(captured.html))
    throw new Error("the captured markup names the program's own origin");
  const material = `<style>${opaqueMaterial}\n${fs.readFileSync(materialSheet, "utf8")}</style>`;
  const font = fs
    .readdirSync(path.join(dist, "assets"))
    .find((name) => name.endsWith(".woff2"));
  const html = captured.html
    .replace("</head>", `${holdUntilFont(`/assets/${font}`)}${material}</head>`)
    .replace("</body>", `${showAtEnd}</body>`);
  fs.mkdirSync(path.join(folder, "assets"), { recursive: true });
  fs.writeFileSync(path.join(folder, "index.html"), html);
  for (const name of fs.readdirSync(path.join(dist, "assets"))) {
    if (/\.(css|woff2)$/.test(name))
      fs.copyFileSync(
        path.join(dist, "assets", name),
        path.join(folder, "assets", name),
      );
  }
  return captured.scrolled;
}
