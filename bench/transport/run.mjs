// 10 MB of event stream through the host transport into the stream decoder, against the web
// view's own fetch of the same body, both in the real program and in the same run. Run inside
// the end-to-end environment (a display, a session bus), for instance:
//   xvfb-run -a dbus-run-session -- node bench/transport/run.mjs
import { createServer } from "node:http";

import { answerEvents } from "../../tools/mock-openai/chunks.js";
import {
  clientModuleSource,
  loadClientModule,
} from "../../tests/e2e/lib/client-module.mjs";
import { startQuillet } from "../../tests/e2e/lib/quillet.mjs";
import { beginRun } from "../lib/run-facts.mjs";

const runFacts = beginRun();

const TARGET_BYTES = 10 * 1000 * 1000;
const ROUNDS = 3;

function streamBody() {
  const events = answerEvents("word ".repeat(200000)).slice(0, -1);
  const parts = [];
  let size = 0;
  for (const event of events) {
    if (size >= TARGET_BYTES) break;
    parts.push(event);
    size += Buffer.byteLength(event);
  }
  parts.push("data: [DONE]\n\n");
  return Buffer.from(parts.join(""));
}

const body = streamBody();
const server = createServer((request, response) => {
  response.writeHead(200, {
    "content-type": "text/event-stream",
    "access-control-allow-origin": "*",
  });
  response.end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/stream`;

const [quillet, source] = await Promise.all([
  startQuillet(),
  clientModuleSource(),
]);
try {
  await loadClientModule(quillet.session, source);
  // One script per measurement: a slow round must not hit the driver's script time-out.
  const measure = (which) =>
    quillet.session.executeAsync(
      `const [url, which, done] = arguments;
       const { ChunkDecoder, hostFetch } = window.__quilletClient;
       const fetchFunction = which === "transport" ? hostFetch : (u) => fetch(u);
       (async () => {
         const start = performance.now();
         const reader = (await fetchFunction(url)).body.getReader();
         const text = new TextDecoder();
         let chunks = 0, bytes = 0;
         const decoder = new ChunkDecoder(() => { chunks += 1; });
         for (;;) {
           const { done, value } = await reader.read();
           if (done) break;
           bytes += value.byteLength;
           decoder.feed(text.decode(value, { stream: true }));
         }
         decoder.feed(text.decode());
         decoder.end();
         return { ms: performance.now() - start, bytes, chunks };
       })().then(done, (error) => done({ failed: String(error) }));`,
      [url, which],
    );
  const results = { transport: [], webView: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const which of ["transport", "webView"]) {
      const run = await measure(which);
      if (run.failed && which === "webView") {
        // The document's policy lets it connect to its own origin only; a program built with
        // a wider connect-src is needed to measure this peer.
        console.log(`web view's fetch refused: ${run.failed}`);
        continue;
      }
      if (run.failed) throw new Error(run.failed);
      results[which].push(run);
    }
  }
  const rate = (runs) => {
    const best = Math.min(...runs.map((run) => run.ms));
    return runs[0].bytes / 1e6 / (best / 1000);
  };
  const transport = rate(results.transport);
  const webView = results.webView.length ? rate(results.webView) : NaN;
  console.log(
    `${(body.length / 1e6).toFixed(1)} MB of events, ${results.transport[0].chunks} chunks, best of ${ROUNDS}`,
  );
  console.log(`host transport      ${transport.toFixed(1)} MB/s`);
  console.log(`web view's fetch    ${webView.toFixed(1)} MB/s`);
  console.log(
    `ratio               ${(transport / webView).toFixed(2)}x (target 0.8x or more)`,
  );
  console.log(runFacts.describe());
} finally {
  await quillet.stop();
  server.close();
}
