// The Chat Completions client and the host transport's fetch, bundled as the interface bundle
// inlines them, for loading into the program's document.
import { rolldown } from "rolldown";

const ENTRY = `
export * from ${JSON.stringify(new URL("../../../ui/client/index.ts", import.meta.url).pathname)};
export { hostFetch } from ${JSON.stringify(new URL("../../../ui/host/transport.ts", import.meta.url).pathname)};
`;

/** The source of one ES module exporting the client and `hostFetch`. */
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
    format: "esm",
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
    `const [source, done] = arguments;
     const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
     import(url).then((module) => { window.__quilletClient = module; done(true); },
                      (error) => done(String(error)));`,
    [source],
  );
  if (loaded !== true)
    throw new Error(`the client module did not load: ${loaded}`);
}
