// Headless Debian Chromium on the built interface, with a fake host bridge.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

import { CHROMIUM, CHROMIUM_FLAGS } from "./chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakeHost = await readFile(path.join(here, "fake-host.js"), "utf8");

/** Where the view tests' runner built the interface. */
export const distDir = process.env.QUILLET_VIEWS_DIST;
if (!distDir) throw new Error("run the view tests with `npm run test:views`");

// The policy the program's document lives under: no eval of any kind but WebAssembly's.
const kPolicy =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: http: https:";

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

/** Serves the built interface on a loopback port; returns its address and a close function. */
async function serveInterface() {
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, "http://localhost");
    const file = path.join(
      distDir,
      path.normalize(pathname === "/" ? "/index.html" : pathname),
    );
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        "content-type": types[path.extname(file)] ?? "application/octet-stream",
        "content-security-policy": kPolicy,
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/index.html`,
    close: () => server.close(),
  };
}

/**
 * Starts Chromium with a fresh profile and the interface served; `open(seed, options)` gives a
 * page on which the fake host holds `seed` ({values, token}). Call `close()` at the end.
 */
export async function startBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), "quillet-views-"));
  const site = await serveInterface();
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1024, height: 768 },
    locale: "en-GB",
    timezoneId: "UTC",
  });
  const pageErrors = [];
  return {
    context: browser,
    pageErrors,
    async open(
      seed = {},
      {
        colorScheme = "light",
        width = 1024,
        height = 768,
        beforeLoad = null,
      } = {},
    ) {
      const page = await browser.newPage();
      page.on("pageerror", (error) => pageErrors.push(String(error)));
      page.on("console", (message) => {
        if (message.type() === "error") pageErrors.push(message.text());
      });
      await page.setViewportSize({ width, height });
      await page.emulateMedia({ colorScheme });
      await page.addInitScript((given) => {
        window.__hostSeed = given;
      }, seed);
      await page.addInitScript(fakeHost);
      if (beforeLoad) await page.addInitScript(beforeLoad);
      await page.goto(site.url);
      await page.waitForSelector("textarea");
      return page;
    },
    async close() {
      await browser.close();
      site.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** The host commands the page issued, by name. */
export function hostCalls(page, name) {
  return page.evaluate(
    (wanted) =>
      window.__hostCalls.filter((call) => !wanted || call.name === wanted),
    name,
  );
}

/** A stored conversation entry. */
export function entry(created, role, content, more = {}) {
  return { created, model: "gpt-4", role, content, state: "done", ...more };
}

/** The seed of a stored conversation. */
export function conversation(entries, values = {}) {
  return { values: { messages: JSON.stringify(entries), ...values } };
}

/** A computed style property of the first element matching `selector`. */
export function styleOf(page, selector, property, pseudo = null) {
  return page.$eval(
    selector,
    (element, [name, pseudoElement]) =>
      getComputedStyle(element, pseudoElement).getPropertyValue(name),
    [property, pseudo],
  );
}

/** The bounding box of the first element matching `selector`. */
export function boxOf(page, selector) {
  return page.$eval(selector, (element) =>
    element.getBoundingClientRect().toJSON(),
  );
}

/** Makes the page note every fade it starts: [role, opacities, duration, easing]. */
export function recordFades(page) {
  return page.evaluate(() => {
    window.__fades = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (frames, timing) {
      window.__fades.push([
        this.getAttribute("role"),
        frames.map((frame) => frame.opacity).join("→"),
        timing.duration,
        timing.easing,
      ]);
      return animate.call(this, frames, timing);
    };
  });
}
