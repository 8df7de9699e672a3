// A local HTTPS update server for tests and for trying an update by hand. It answers from a
// routes file that it reads afresh on every request, so a test changes what the server says
// by rewriting that file, and it appends every request it receives to a log file.
//
//   node tools/update-server/server.mjs --cert C --key K --routes routes.json --log requests.log
//
// Prints {"port": N} on its first line of output once it listens on 127.0.0.1.
//
// A route (keyed by path with query, or by path alone) may say:
//   status        number, default 200
//   headers       object of extra response headers
//   body          text;  bodyFile: path of a file;  bodyRepeat: {text, count}
//   noLength      true: send the body chunked, without Content-Length
//   stall         true: send the head, then never the body
//   pieces        number of pieces the body is written in (default 1)

import { createServer } from "node:https";
import { readFileSync, appendFileSync, existsSync } from "node:fs";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: {
    cert: { type: "string" },
    key: { type: "string" },
    routes: { type: "string" },
    log: { type: "string" },
    port: { type: "string", default: "0" },
  },
});

const NOT_FOUND = { status: 404, body: "not found" };

function readRoutes() {
  if (!existsSync(options.routes)) return {};
  return JSON.parse(readFileSync(options.routes, "utf8"));
}

function findRoute(url) {
  const routes = readRoutes();
  return routes[url] ?? routes[url.split("?")[0]] ?? NOT_FOUND;
}

function bodyOf(route) {
  if (route.bodyFile !== undefined) return readFileSync(route.bodyFile);
  if (route.bodyRepeat !== undefined) return null;
  return Buffer.from(route.body ?? "", "utf8");
}

// Writes in pieces, waiting for the socket to drain, so large bodies stay out of memory.
async function writeRepeated(response, { text, count }) {
  const piece = Buffer.from(text, "utf8");
  for (let i = 0; i < count; i += 1) {
    if (!response.write(piece)) {
      await new Promise((resolve) => response.once("drain", resolve));
    }
    if (response.destroyed) return;
  }
}

async function answer(request, response) {
  if (options.log) {
    const entry = {
      method: request.method,
      url: request.url,
      headers: request.headers,
    };
    appendFileSync(options.log, `${JSON.stringify(entry)}\n`);
  }
  const route = findRoute(request.url);
  const headers = { ...(route.headers ?? {}) };
  const body = bodyOf(route);
  if (body !== null && !route.noLength && !route.stall)
    headers["content-length"] = body.length;
  response.writeHead(route.status ?? 200, headers);
  if (route.stall) {
    response.flushHeaders();
    return;
  }
  if (body === null) {
    await writeRepeated(response, route.bodyRepeat);
    response.end();
    return;
  }
  const pieces = Math.max(1, route.pieces ?? 1);
  const size = Math.ceil(body.length / pieces);
  for (let offset = 0; offset < body.length; offset += size) {
    response.write(body.subarray(offset, offset + size));
    // Let each piece leave on its own, so the client sees several reads.
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  response.end();
}

const server = createServer(
  { cert: readFileSync(options.cert), key: readFileSync(options.key) },
  (request, response) => {
    answer(request, response).catch((error) => {
      process.stderr.write(`update-server: ${error.stack}\n`);
      response.destroy();
    });
  },
);
server.listen(Number(options.port), "127.0.0.1", () => {
  process.stdout.write(`${JSON.stringify({ port: server.address().port })}\n`);
});
