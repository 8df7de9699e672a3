// The Chat Completions client and the host transport's fetch, bundled as the interface bundle
// inlines them, for loading into the program's document.
import { rolldown } from "rolldown";

import { createMockServer } from "../../../tools/mock-openai/server.js";
import { startQuillet } from "./quillet.mjs";

const ENTRY = `
export * from ${JSON.stringify(new URL("../../../ui/client/index.ts", import.meta.url).pathname)};
export { hostFetch } from ${JSON.stringify(new URL("../../../ui/host/transport.ts", import.meta.url).pathname)};
`;

/**
 * The source of one script that defines `quilletClientModule`: the client and `hostFetch`. The
 * document's policy runs no script it did not load from its own origin (no blob: module), so
 * the source travels inside the script WebDriver runs.
 */
export async function clientModuleSource() {
  const bundle = await rolldown({
    input: "entry",
    logLevel: "silent",
    plugins: [
      {
        name: "entry",
        resolveId: (id) => (id === "entry" ? id : null),
        load: (id) => (id === "entry" ? ENTRY : null),
      },
    ],
  });
  const { output } = await bundle.generate({
    format: "iife",
    name: "quilletClientModule",
    codeSplitting: false,
  });
  return output[0].code;
}

/**
 * Loads the module into the document once, as `window.__quilletClient`. Later scripts reach it
 * there; nothing of it is part of the program.
 */
export async function loadClientModule(session, source) {
  const loaded = await session.executeAsync(
    `const [done] = arguments;
     try {
       ${source}
       window.__quilletClient = quilletClientModule;
       done(true);
     } catch (error) {
       done(String(error));
     }`,
  );
  if (loaded !== true)
    throw new Error(`the client module did not load: ${loaded}`);
}

/** The program with the client loaded into its document, and a mock service without CORS. */
export async function startWithClient() {
  const [quillet, source, mock] = await Promise.all([
    startQuillet(),
    clientModuleSource(),
    createMockServer({ noCors: true }),
  ]);
  await loadClientModule(quillet.session, source);
  return { quillet, mock };
}

/** Runs `body` (an async function body over `args`) in the document with the client module. */
export function inDocument(session, body, args = []) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const { ChatClient, hostFetch } = window.__quilletClient;
     (async () => { ${body} })().then(done, (error) =>
       done({ thrown: { name: error?.name, message: error?.message } }));`,
    args,
  );
}
