// Loading a 50 MB stored conversation in the real program: the host's reading and writing out
// (until the answer's head arrives), the transfer of the body into the document, and the
// document's parsing, for the split path the document reads at start next to the plain one
// (one JSON object with the conversation escaped into a string), alternating in one run.
// Also each start's time to the drawn conversation and to the document's first contentful
// paint, beside a start with nothing stored, since the document reads the whole store before
// its first frame.
//
// Usage (it needs the display, bus and keyring of the end-to-end runner, and a build with
// QUILLET_AUTOMATION=ON): tests/e2e/run.sh bench/store-load/run.mjs. Never run as a test.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import {
  lastEntries,
  startOnData,
  storeLargeConversation,
} from "../../tests/e2e/lib/conversation.mjs";
import { beginRun } from "../lib/run-facts.mjs";

const ROUNDS = 3;

/** Milliseconds of each phase of one load through `loadPath`, measured in the document. */
function loadPhases(session, loadPath) {
  return session.executeAsync(
    `const [loadPath, done] = arguments;
     (async () => {
       const started = performance.now();
       const response = await fetch(loadPath, { cache: "no-store" });
       const head = performance.now();
       const text = await response.text();
       const body = performance.now();
       let conversation;
       if (loadPath.endsWith("split")) {
         const lineEnd = text.indexOf("\\n");
         JSON.parse(text.slice(0, lineEnd));
         conversation = text.slice(lineEnd + 1);
       } else {
         conversation = JSON.parse(text).messages;
       }
       const values = performance.now();
       const entries = JSON.parse(conversation).length;
       const parsed = performance.now();
       done({ host: head - started, transfer: body - head, values: values - body,
              conversation: parsed - values, characters: text.length, entries });
     })().catch((error) => done({ error: String(error) }));`,
    [loadPath],
  );
}

/** Starts on `dataDirectory` and prints how long, as `label`, the start took to show. */
async function timedStart(label, dataDirectory) {
  const started = Date.now();
  const quillet = await startOnData(dataDirectory);
  await lastEntries(quillet.session, 1);
  const drawnMs = Date.now() - started;
  const firstPaintMs = await quillet.session.execute(
    `const paint = performance.getEntriesByName("first-contentful-paint")[0];
     return paint ? Math.round(paint.startTime) : null;`,
  );
  console.log(
    `${label}: start to the drawn conversation ` +
      `${drawnMs} ms, first contentful paint ${firstPaintMs} ms after navigation`,
  );
  return quillet;
}

test("loading a 50 MB conversation", async () => {
  const runFacts = beginRun();
  const dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-load-"));
  const emptyDirectory = await mkdtemp(path.join(tmpdir(), "quillet-empty-"));
  try {
    let quillet = await startOnData(dataDirectory);
    const stored = await storeLargeConversation(quillet.session);
    if (typeof stored === "string")
      throw new Error(`storing failed: ${stored}`);
    await quillet.stop();
    // A first start on each folder, not counted, makes what a start creates there.
    await (await startOnData(emptyDirectory)).stop();
    for (let round = 0; round < ROUNDS; round += 1) {
      await (await timedStart("nothing stored", emptyDirectory)).stop();
      quillet = await timedStart("54 MB stored", dataDirectory);
      for (const loadPath of ["/__store__/load", "/__store__/load-split"]) {
        const phases = await loadPhases(quillet.session, loadPath);
        const rounded = Object.fromEntries(
          Object.entries(phases).map(([name, value]) => [
            name,
            Math.round(value),
          ]),
        );
        console.log(`${loadPath}: ${JSON.stringify(rounded)}`);
      }
      await quillet.stop();
    }
    console.log(runFacts.describe());
  } finally {
    await rm(dataDirectory, { recursive: true, force: true });
    await rm(emptyDirectory, { recursive: true, force: true });
  }
});
