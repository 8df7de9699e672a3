// The streaming benchmark's loopback server: it serves the floor pages, answers the program's
// chat request as the service would, and streams the answer's events one every `intervalMs`
// on a fixed schedule, noting the CLOCK_MONOTONIC time at which each content chunk was
// written (process.hrtime.bigint() reads that clock, as the screen watcher does).
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";

import {
  CURRENT_OPENAI_MODELS,
  modelListBody,
} from "../../tools/mock-openai/models.js";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

const STREAM_HEADERS = {
  "content-type": "text/event-stream; charset=utf-8",
  "cache-control": "no-cache",
};

function readBody(request) {
  return new Promise((resolve, reject) => {
    let body = "";
    request.on("data", (part) => (body += part));
    request.on("end", () => resolve(body));
    request.on("error", reject);
  });
}

/**
 * Starts the server for `events` (the first is the role, the last two the finish and the
 * end; every other one is a content chunk) with the built pages in `pages`. `stream()` arms
 * it for the next answer and resolves to the write times of its content chunks (nanoseconds)
 * once the answer has been written; `ready()` resolves to what the next floor page reports
 * once it has drawn; a floor page's stream starts only when `release()` is called, the
 * program's at once.
 */
export async function startAnswerServer({ events, intervalMs, pages }) {
  let onReady = null;
  let streaming = null;
  let onRelease = null;

  async function writeAnswer(response) {
    const { resolve, reject } = streaming;
    streaming = null;
    response.writeHead(200, STREAM_HEADERS);
    response.socket.setNoDelay(true);
    const sent = [];
    const start = performance.now();
    try {
      for (let index = 0; index < events.length; index++) {
        const due = start + index * intervalMs;
        const wait = due - performance.now();
        if (wait > 0) await new Promise((done) => setTimeout(done, wait));
        response.write(events[index]);
        if (index > 0 && index < events.length - 2)
          sent.push(process.hrtime.bigint());
      }
      response.end();
      resolve(sent);
    } catch (error) {
      reject(error);
    }
  }

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://localhost");
    const body = await readBody(request);
    if (request.method === "POST" && url.pathname === "/ready") {
      onReady?.(JSON.parse(body));
      onReady = null;
      response.writeHead(204).end();
    } else if (
      request.method === "POST" &&
      (url.pathname === "/stream" || url.pathname === "/v1/chat/completions")
    ) {
      if (!streaming) return response.writeHead(409).end();
      if (url.pathname === "/stream")
        await new Promise((resolve) => (onRelease = resolve));
      await writeAnswer(response);
    } else if (request.method === "GET" && url.pathname === "/v1/models") {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(modelListBody(CURRENT_OPENAI_MODELS, "openai"));
    } else if (request.method === "GET" && url.pathname.startsWith("/pages/")) {
      // Normalised as an absolute path first, so that no `..` climbs out of the folder.
      const name = path.normalize(url.pathname.slice("/pages".length));
      try {
        const file = await readFile(path.join(pages, name));
        response.writeHead(200, {
          "content-type":
            TYPES[path.extname(name)] ?? "application/octet-stream",
        });
        response.end(file);
      } catch {
        response.writeHead(404).end();
      }
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    stream() {
      return new Promise((resolve, reject) => {
        streaming = { resolve, reject };
      });
    },
    ready() {
      return new Promise((resolve) => (onReady = resolve));
    },
    release() {
      onRelease?.();
      onRelease = null;
    },
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}
