// Builds the benchmark page, serves it on loopback and runs it in Debian's Chromium through
// playwright-core. The built page (printed path) can be loaded in any other browser too.

import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

import { CHROMIUM, CHROMIUM_FLAGS } from "../../tests/views/lib/chromium.mjs";
import { serveFolder } from "../lib/static-site.mjs";

const RUN_TIMEOUT_MS = 30 * 60 * 1000;

const outDir = await mkdtemp(join(tmpdir(), "markdown-bench-"));
await build({
  configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)),
  build: { outDir, emptyOutDir: true },
});
console.log(`page built in ${outDir}`);

const server = await serveFolder(outDir);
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
