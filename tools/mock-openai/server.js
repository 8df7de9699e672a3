// A small Chat Completions service on loopback, for tests and for trying the program without an
// API key. Each request takes the next scripted reply; with none left it streams an answer the
// way the real service does.

import { createServer } from "node:http";
import { randomBytes } from "node:crypto";
import { answerEvents, errorBody } from "./chunks.js";
import { DEFAULT_ANSWER } from "./answer.js";
import {
  CURRENT_OPENAI_MODELS,
  modelListBody,
  modelNotFound,
} from "./models.js";

const API_PREFIX = "/v1";
const CHAT_PATH = `${API_PREFIX}/chat/completions`;
const MODELS_PATH = `${API_PREFIX}/models`;

/** Headers the real service puts on every answer, CORS included. */
const SERVICE_HEADERS = {
  "access-control-allow-origin": "*",
  "access-control-expose-headers": "X-Request-ID",
  "openai-version": "2020-10-01",
  "openai-organization": "user-mockorganization",
  "strict-transport-security": "max-age=15724800; includeSubDomains",
};

/** What the real service answers to a CORS preflight (the asked-for headers are allowed). */
const PREFLIGHT_HEADERS = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
  "access-control-max-age": "7200",
};

const STREAM_HEADERS = {
  "content-type": "text/event-stream; charset=utf-8",
  "cache-control": "no-cache, must-revalidate",
  "x-ratelimit-limit-requests": "10000",
  "x-ratelimit-remaining-requests": "9999",
  "x-ratelimit-reset-requests": "6ms",
};

/**
 * One scripted reply.
 * @typedef {object} Reply
 * @property {number} [status] default 200
 * @property {Record<string, string>} [headers] added to (or replacing) the service's headers
 * @property {string | Uint8Array | Array<string | Uint8Array>} [body] an array is written part
 *   by part
 * @property {number} [chunkSize] cut the body into writes of this many bytes
 * @property {number} [writeDelayMs] pause before each write of the body
 * @property {number} [headDelayMs] pause before the head
 * @property {"hang" | "drop"} [headless] send no head: keep the connection open, or close it
 * @property {"end" | "hang" | "drop"} [ending] after the body: end it (default), keep the
 *   connection open without ending, or cut the connection
 * @property {string} [endless] after the body, write this text again and again, as fast as the
 *   client reads, until the client goes away: a body that never ends
 */

/**
 * One request as received.
 * @typedef {object} RecordedRequest
 * @property {string} method
 * @property {string} path
 * @property {Record<string, string | string[] | undefined>} headers names in lower case
 * @property {string} body the body as UTF-8 text
 * @property {"open" | "complete" | "cut"} reply whether the reply is still being written, was
 *   written whole, or lost its connection before that
 */

/**
 * Options of the server.
 * @typedef {object} MockServerOptions
 * @property {number} [port] default 0: any free port
 * @property {string} [host] default 127.0.0.1
 * @property {string} [answer] what unscripted requests stream
 * @property {number} [pieceDelayMs] pause between the events of an unscripted answer
 * @property {boolean} [noCors] answer as Ollama does to an origin it does not know: every
 *   request that carries an `Origin` header (a preflight among them) is refused with 403, and
 *   no reply carries `Access-Control-*` headers
 * @property {string[]} [models] the ids `GET /v1/models` lists (default: today's OpenAI ids);
 *   when given, a chat request for any other id answers 404 as the flavour's server does
 * @property {"openai" | "ollama"} [flavour] whose texts the errors use; "ollama" also asks for
 *   no key, as Ollama does
 */

/**
 * Starts the server; resolves once it listens.
 * @param {MockServerOptions} [options]
 */
export async function createMockServer(options = {}) {
  const host = options.host ?? "127.0.0.1";
  /** @type {Reply[]} */
  const script = [];
  /** @type {RecordedRequest[]} */
  const requests = [];
  /** @type {Set<() => void>} */
  const pendingWaits = new Set();

  /** @param {number} ms */
  const pause = (ms) =>
    new Promise((resolve) => {
      if (ms <= 0) return resolve(undefined);
      const done = () => {
        pendingWaits.delete(done);
        clearTimeout(timer);
        resolve(undefined);
      };
      const timer = setTimeout(done, ms);
      pendingWaits.add(done);
    });

  /**
   * @param {import("node:http").IncomingMessage} request
   * @param {import("node:http").ServerResponse} response
   */
  async function handle(request, response) {
    request.socket.setNoDelay(true);
    const body = await readBody(request);
    const path = request.url ?? "/";
    /** @type {RecordedRequest} */
    const record = {
      method: request.method ?? "",
      path,
      headers: { ...request.headers },
      body,
      reply: "open",
    };
    requests.push(record);
    response.on("close", () => {
      record.reply = response.writableFinished ? "complete" : "cut";
    });
    if (options.noCors && request.headers.origin !== undefined)
      return refuseOrigin(response);
    if (request.method === "OPTIONS") return answerPreflight(request, response);
    const reply =
      script.shift() ??
      defaultReply(request.method ?? "", path, request, body, options);
    await sendReply(reply, response, pause, Boolean(options.noCors));
  }

  // A client that goes away mid-request is no failure of the server.
  const server = createServer((request, response) => {
    handle(request, response).catch(() => response.destroy());
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, host, () => resolve(undefined));
  });
  const address = /** @type {import("node:net").AddressInfo} */ (
    server.address()
  );
  const origin = `http://${host.includes(":") ? `[${host}]` : host}:${address.port}`;

  return {
    /** The port it listens on. */
    port: address.port,
    /** The base URL to configure in the client. */
    baseURL: `${origin}${API_PREFIX}`,
    /** Every request received, in order. */
    requests,
    /**
     * Queues replies for the next requests, in order.
     * @param {...Reply} replies
     */
    enqueue(...replies) {
      script.push(...replies);
    },
    /** Stops listening and cuts every open connection. */
    async close() {
      for (const wake of [...pendingWaits]) wake();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(() => resolve(undefined)));
    },
  };
}

/** @param {import("node:http").IncomingMessage} request */
async function readBody(request) {
  /** @type {Buffer[]} */
  const parts = [];
  for await (const part of request) parts.push(part);
  return Buffer.concat(parts).toString("utf8");
}

/**
 * @param {import("node:http").IncomingMessage} request
 * @param {import("node:http").ServerResponse} response
 */
function answerPreflight(request, response) {
  const asked = request.headers["access-control-request-headers"];
  response.writeHead(200, {
    ...PREFLIGHT_HEADERS,
    "content-length": "0",
    ...(asked ? { "access-control-allow-headers": asked } : {}),
  });
  response.end();
}

/** @param {import("node:http").ServerResponse} response */
function refuseOrigin(response) {
  response.writeHead(403, { "content-length": "0" });
  response.end();
}

/**
 * What the service answers when nothing is scripted.
 * @param {string} method
 * @param {string} path
 * @param {import("node:http").IncomingMessage} request
 * @param {string} body
 * @param {MockServerOptions} options
 * @returns {Reply}
 */
function defaultReply(method, path, request, body, options) {
  const flavour = options.flavour ?? "openai";
  const known = method === "POST" ? path === CHAT_PATH : path === MODELS_PATH;
  if (!known || (method !== "POST" && method !== "GET")) {
    return errorReply(404, `Invalid URL (${method} ${path})`);
  }
  const auth = request.headers.authorization ?? "";
  if (flavour === "openai" && !/^Bearer \S/.test(auth)) {
    return errorReply(
      401,
      "You didn't provide an API key. You need to provide your API key in an Authorization " +
        "header using Bearer auth (i.e. Authorization: Bearer YOUR_KEY).",
    );
  }
  if (method === "GET") {
    return {
      headers: { "content-type": "application/json" },
      body: modelListBody(options.models ?? CURRENT_OPENAI_MODELS, flavour),
    };
  }
  let model;
  try {
    model = JSON.parse(body).model;
  } catch {
    return errorReply(400, "We could not parse the JSON body of your request.");
  }
  if (options.models && !options.models.includes(model)) {
    const { message, fields } = modelNotFound(String(model), flavour);
    return errorReply(404, message, fields);
  }
  return {
    headers: { "openai-model": String(model), "openai-processing-ms": "42" },
    body: answerEvents(options.answer ?? DEFAULT_ANSWER, {
      model: String(model),
    }),
    writeDelayMs: options.pieceDelayMs ?? 0,
  };
}

/**
 * @param {number} status
 * @param {string} message
 * @param {{ type?: string, code?: string | null }} [fields]
 * @returns {Reply}
 */
function errorReply(status, message, fields) {
  return {
    status,
    headers: { "content-type": "application/json; charset=utf-8" },
    body: errorBody(message, fields),
  };
}

/**
 * Writes a reply as scripted.
 * @param {Reply} reply
 * @param {import("node:http").ServerResponse} response
 * @param {(ms: number) => Promise<unknown>} pause
 * @param {boolean} noCors leave out every `Access-Control-*` header
 */
async function sendReply(reply, response, pause, noCors) {
  await pause(reply.headDelayMs ?? 0);
  if (reply.headless === "drop") return void response.socket?.destroy();
  if (reply.headless === "hang") return;
  const status = reply.status ?? 200;
  const headers = {
    ...SERVICE_HEADERS,
    ...(status < 300 ? STREAM_HEADERS : {}),
    "x-request-id": `req_${randomBytes(16).toString("hex")}`,
    ...reply.headers,
  };
  response.writeHead(
    status,
    noCors
      ? Object.fromEntries(
          Object.entries(headers).filter(
            ([name]) => !name.toLowerCase().startsWith("access-control-"),
          ),
        )
      : headers,
  );
  response.flushHeaders();
  for (const part of bodyWrites(reply)) {
    await pause(reply.writeDelayMs ?? 0);
    if (response.destroyed) return;
    response.write(part);
  }
  if (reply.endless !== undefined) return writeForever(response, reply.endless);
  // Flushed first, so that the client sees the body written so far and then a cut.
  if (reply.ending === "drop") return void response.socket?.destroySoon();
  if (reply.ending !== "hang") response.end();
}

/**
 * Writes `text` until the connection closes, waiting whenever the client reads slower.
 * @param {import("node:http").ServerResponse} response
 * @param {string} text
 */
async function writeForever(response, text) {
  const piece = Buffer.from(text);
  while (!response.destroyed) {
    if (response.write(piece)) continue;
    await new Promise((resume) => {
      const done = () => {
        response.off("drain", done);
        response.off("close", done);
        resume(undefined);
      };
      response.on("drain", done);
      response.on("close", done);
    });
  }
}

/**
 * The body cut into the writes the reply asks for.
 * @param {Reply} reply
 * @returns {Buffer[]}
 */
function bodyWrites(reply) {
  const parts = (
    Array.isArray(reply.body) ? reply.body : [reply.body ?? ""]
  ).map((part) => Buffer.from(part));
  const size = reply.chunkSize;
  if (!size) return parts.filter((part) => part.length > 0);
  const whole = Buffer.concat(parts);
  const writes = [];
  for (let at = 0; at < whole.length; at += size)
    writes.push(whole.subarray(at, at + size));
  return writes;
}
