// Starts the mock service for trying the program without an API key:
//   npm run mock-server -- [--port N] [--delay MS] [--no-cors] [--models IDS] [--ollama]
// then set the base URL to the printed address and any API key. With --no-cors it refuses
// browsers' cross-origin requests as Ollama does; --models limits it to the models listed.

import { parseArgs } from "node:util";
import { createMockServer } from "./server.js";

const DEFAULT_PORT = 8787;
const DEFAULT_PIECE_DELAY_MS = 60;

const USAGE = `Usage: npm run mock-server -- [options]

Options:
  --port N      the loopback port to listen on (default ${DEFAULT_PORT}; 0 picks a free one)
  --delay MS    milliseconds between streamed events (default ${DEFAULT_PIECE_DELAY_MS})
  --no-cors     refuse requests that carry an Origin header, as Ollama does
  --models IDS  list only these comma-separated model ids and answer 404 for any other
  --ollama      answer as Ollama does: no key asked, its error texts, and --no-cors
  --help        print this text`;

/** The options as given, or null after printing what was wrong (or the usage, for --help). */
function readOptions() {
  let values;
  try {
    ({ values } = parseArgs({
      options: {
        port: { type: "string", default: String(DEFAULT_PORT) },
        delay: { type: "string", default: String(DEFAULT_PIECE_DELAY_MS) },
        "no-cors": { type: "boolean", default: false },
        models: { type: "string" },
        ollama: { type: "boolean", default: false },
        help: { type: "boolean", default: false },
      },
    }));
  } catch (error) {
    console.error(`${error.message}\n\n${USAGE}`);
    process.exitCode = 2;
    return null;
  }
  if (values.help) {
    console.log(USAGE);
    return null;
  }
  const port = Number(values.port);
  const delay = Number(values.delay);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(
      `--port takes a port number from 0 to 65535, not "${values.port}"\n\n${USAGE}`,
    );
    process.exitCode = 2;
    return null;
  }
  if (!Number.isFinite(delay) || delay < 0) {
    console.error(
      `--delay takes milliseconds (0 or more), not "${values.delay}"\n\n${USAGE}`,
    );
    process.exitCode = 2;
    return null;
  }
  const models = values.models
    ?.split(",")
    .map((id) => id.trim())
    .filter((id) => id !== "");
  if (models?.length === 0) {
    console.error(`--models takes model ids separated by commas\n\n${USAGE}`);
    process.exitCode = 2;
    return null;
  }
  return {
    port,
    pieceDelayMs: delay,
    noCors: values["no-cors"] || values.ollama,
    models,
    flavour: values.ollama ? "ollama" : "openai",
  };
}

const options = readOptions();
if (options) {
  const server = await createMockServer(options);
  console.log(
    `Mock Chat Completions service listening; base URL ${server.baseURL}`,
  );
  console.log("Any API key is accepted. Press Ctrl+C to stop.");

  for (const signal of /** @type {const} */ (["SIGINT", "SIGTERM"])) {
    process.on(signal, () => {
      void server.close().then(() => process.exit(0));
    });
  }
}
