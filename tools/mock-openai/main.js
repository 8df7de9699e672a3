// Starts the mock service for trying the program without an API key:
//   npm run mock-server -- [--port N] [--delay MS] [--no-cors]
// then set the base URL to the printed address and any API key. With --no-cors it refuses
// browsers' cross-origin requests as Ollama does.

import { parseArgs } from "node:util";
import { createMockServer } from "./server.js";

const DEFAULT_PORT = 8787;
const DEFAULT_PIECE_DELAY_MS = 60;

const { values } = parseArgs({
  options: {
    port: { type: "string", default: String(DEFAULT_PORT) },
    delay: { type: "string", default: String(DEFAULT_PIECE_DELAY_MS) },
    "no-cors": { type: "boolean", default: false },
  },
});

const server = await createMockServer({
  port: Number(values.port),
  pieceDelayMs: Number(values.delay),
  noCors: values["no-cors"],
});
console.log(
  `Mock Chat Completions service listening; base URL ${server.baseURL}`,
);
console.log("Any API key is accepted. Press Ctrl+C to stop.");

for (const signal of /** @type {const} */ (["SIGINT", "SIGTERM"])) {
  process.on(signal, () => {
    void server.close().then(() => process.exit(0));
  });
}
