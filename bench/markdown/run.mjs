// Builds the benchmark page, serves it on loopback and runs it in Debian's Chromium through
// playwright-core. The built page (printed path) can be loaded in any other browser too.

import { createServer } from "node:http";
import { mkdtemp, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};
const RUN_TIMEOUT_MS = 30 * 60 * 1000;

const outDir = await mkdtemp(join(tmpdir(), "markdown-bench-"));
await build({
  configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)),
  build: { outDir, emptyOutDir: true },
});
console.log(`page built in ${outDir}`);

const server = createServer(async (request, response) => {
  const path = normalize(
    new URL(request.url, "http://localhost").pathname,
  ).replace(/^\/+/, "");
  try {
    const body = await readFile(join(outDir, path || "index.html"));
    response.writeHead(200, {
      "content-type":
        TYPES[extname(path || ".html")] ?? "application/octet-stream",
    });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const { port } = server.address();

const profile = await mkdtemp(join(tmpdir(), "markdown-bench-profile-"));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  args: CHROMIUM_FLAGS,
  viewport: { width: 1000, height: 800 },
});
try {
  const page = await browser.newPage();
  page.on("console", (message) => console.log(message.text()));
  // The page measures while it loads, so only the start of navigation is awaited.
  await page.goto(
    `http://127.0.0.1:${port}/index.html${process.argv[2] ?? ""}`,
    {
      waitUntil: "commit",
    },
  );
  await page.waitForFunction(() => "benchResult" in window, null, {
    timeout: RUN_TIMEOUT_MS,
  });
} finally {
  await browser.close();
  server.close();
}
