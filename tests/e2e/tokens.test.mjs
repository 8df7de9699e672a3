// The token counter in the web view's own engine: the interface's counter module, bundled as
// the interface bundle inlines it, loaded into the program's document and run there.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { rolldown } from "rolldown";

import { startQuillet } from "./lib/quillet.mjs";

const TOKENS_MODULE = new URL("../../ui/core/tokens.ts", import.meta.url);

/**
 * ui/core/tokens.ts and what it imports, as one script defining `tokensModule`. The document's
 * policy runs no script it did not load from its own origin (no blob: module), so the test
 * hands the source to WebDriver as part of the script it runs.
 */
async function bundledCounter() {
  const bundle = await rolldown({
    input: TOKENS_MODULE.pathname,
    logLevel: "silent",
  });
  const { output } = await bundle.generate({
    format: "iife",
    name: "tokensModule",
    codeSplitting: false,
  });
  return output[0].code;
}

describe("the token counter in the web view", () => {
  let quillet;
  let source;
  before(async () => {
    [quillet, source] = await Promise.all([startQuillet(), bundledCounter()]);
  });
  after(() => quillet?.stop());

  test("counts and encodes as cl100k_base, and refuses special tokens", async () => {
    const results = await quillet.session.executeAsync(
      `${source}
       const [done] = arguments;
       (async () => {
         const { getEncoding } = tokensModule;
         const encoder = await getEncoding("cl100k_base");
         const again = await getEncoding("cl100k_base");
         const refused = (text) => {
           try {
             encoder.countTokens(text);
             return null;
           } catch (error) {
             return error.message;
           }
         };
         const unknown = await getEncoding("p50k_base").catch((error) => error.message);
         return {
           shared: encoder === again,
           hello: encoder.encode("Hello, world!"),
           sentence: encoder.countTokens("The quick brown fox jumps over the lazy dog."),
           surrogate: encoder.encode("a\\ud800b"),
           twice: [encoder.countTokens("  indented\\r\\n"), encoder.countTokens("  indented\\r\\n")],
           special: refused("before <|endoftext|> after"),
           unknown,
         };
       })().then(done, (error) => done({ failed: String(error) }));`,
    );
    assert.deepEqual(results, {
      shared: true,
      hello: [9906, 11, 1917, 0],
      sentence: 10,
      surrogate: [64, 5809, 65],
      twice: [4, 4],
      special:
        "The text contains a special token that is not allowed: <|endoftext|>",
      unknown: "Unknown encoding",
    });
  });
});
