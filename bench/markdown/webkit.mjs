// The Markdown benchmark page in WebKitGTK, the engine of the program's web view: builds the
// page as run.mjs does, serves it on loopback and loads it into WebKitGTK's MiniBrowser under
// WebKitWebDriver, on a virtual display started here:
//
//   node bench/markdown/webkit.mjs ['?length=20000&chunks=1000']
import { spawn } from "node:child_process";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { build } from "vite";

import { freePort } from "../../tests/e2e/lib/quillet.mjs";
import { Session } from "../../tests/e2e/lib/webdriver.mjs";
import { startDesktopSession } from "../lib/desktop-session.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";
import { serveFolder } from "../lib/static-site.mjs";

const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const RUN_TIMEOUT_MS = 60 * 60 * 1000;

const work = scratchFolder("markdown-webkit-");
const outDir = path.join(work, "page");
await build({
  configFile: fileURLToPath(new URL("./vite.config.ts", import.meta.url)),
  build: { outDir, emptyOutDir: true },
});

const server = await serveFolder(outDir);

const session = await startDesktopSession(work, { width: 1000, height: 800 });
const port = await freePort();
const driver = spawn(
  "WebKitWebDriver",
  [`--port=${port}`, "--host=127.0.0.1"],
  {
    env: { ...process.env, ...session, XDG_CACHE_HOME: work },
    stdio: "ignore",
  },
);
process.on("exit", () => driver.kill());
const base = `http://127.0.0.1:${port}`;
for (let attempt = 0; ; attempt++) {
  try {
    if ((await fetch(`${base}/status`)).ok) break;
  } catch {
    if (attempt > 100) throw new Error("WebKitWebDriver did not start");
  }
  await delay(100);
}
const browser = await Session.create(base, {
  alwaysMatch: {
    "webkitgtk:browserOptions": {
      binary: MINI_BROWSER,
      args: ["--automation"],
    },
    timeouts: { pageLoad: RUN_TIMEOUT_MS, script: RUN_TIMEOUT_MS },
  },
});
try {
  // The page measures while it loads, so navigating returns once it has finished.
  await browser.navigate(
    `http://127.0.0.1:${server.address().port}/index.html${process.argv[2] ?? ""}`,
  );
  for (;;) {
    const text = await browser.execute(
      "return 'benchResult' in window ? document.getElementById('result').textContent : null;",
    );
    if (text !== null) {
      console.log(text);
      break;
    }
    await delay(500);
  }
} finally {
  await browser.delete();
  server.close();
}
process.exit(0);
