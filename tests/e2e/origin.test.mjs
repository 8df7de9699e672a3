import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";

import { startQuillet } from "./lib/quillet.mjs";

let quillet;
let server;
before(async () => {
  server = createServer((_, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(
      "<!doctype html><title>elsewhere</title><p>another origin</p>",
    );
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  quillet = await startQuillet();
});
after(async () => {
  await quillet?.stop();
  server?.close();
});

test("a document of another origin gets no bridge and every call is refused", async () => {
  const { session } = quillet;
  await session.navigate(`http://127.0.0.1:${server.address().port}/`);
  assert.equal(
    await session.execute("return typeof window.__QUILLET__;"),
    "undefined",
  );

  // Even speaking the host's message channel directly gets nowhere.
  const answers = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const handler = window.webkit.messageHandlers.quillet;
     Promise.all(['window.close', 'window.toggleMaximize', 'dialog.message'].map((cmd) =>
       handler.postMessage(JSON.stringify({ cmd, args: { label: 'main' } }))
         .then((reply) => JSON.parse(reply))))
       .then(done, (error) => done(String(error)));`,
  );
  assert.deepEqual(answers, [
    { error: "Command window.close not allowed by ACL" },
    { error: "Command window.toggleMaximize not allowed by ACL" },
    { error: "Command dialog.message not allowed by ACL" },
  ]);
  assert.equal(await session.execute("return document.title;"), "elsewhere");
});
