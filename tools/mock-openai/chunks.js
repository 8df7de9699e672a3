// Chunk objects and event-stream text shaped like the Chat Completions service's own.

import { randomBytes } from "node:crypto";

/** The marker the service sends as the last event's data. */
export const END_MARKER = "[DONE]";

/** Model names the service reports for the ids it is asked for (a dated snapshot, as it does). */
const REPORTED_MODELS = {
  "gpt-3.5-turbo": "gpt-3.5-turbo-0125",
  "gpt-3.5-turbo-16k": "gpt-3.5-turbo-16k-0613",
  "gpt-4": "gpt-4-0613",
  "gpt-4-32k": "gpt-4-32k-0613",
};

/**
 * A fresh completion id in the service's format.
 * @returns {string}
 */
export function completionId() {
  return `chatcmpl-${randomBytes(15).toString("base64url")}`;
}

/**
 * The model name the service reports for a requested model id.
 * @param {string} requested
 * @returns {string}
 */
export function reportedModel(requested) {
  return (
    REPORTED_MODELS[/** @type {keyof typeof REPORTED_MODELS} */ (requested)] ??
    requested
  );
}

/**
 * One `chat.completion.chunk` object.
 * @param {{ id: string, model: string, created: number, delta: Record<string, unknown>,
 *   finishReason?: string | null }} parts
 */
export function chunkObject({
  id,
  model,
  created,
  delta,
  finishReason = null,
}) {
  return {
    id,
    object: "chat.completion.chunk",
    created,
    model,
    system_fingerprint: null,
    choices: [{ index: 0, delta, logprobs: null, finish_reason: finishReason }],
  };
}

/**
 * Cuts an answer into token-sized pieces: each word with the blanks after it.
 * @param {string} text
 * @returns {string[]}
 */
export function answerPieces(text) {
  return text.match(/\s*\S+\s*/gu) ?? [];
}

/**
 * One event of the stream.
 * @param {unknown} data JSON value, or a text sent as it is
 * @returns {string}
 */
export function sseEvent(data) {
  const text =
    typeof data === "string" ? data : escapeLineBreakers(JSON.stringify(data));
  return `data: ${text}\n\n`;
}

/**
 * JSON text may hold NEL, LS and PS unescaped, but in an event stream they would end the line.
 * @param {string} json
 */
function escapeLineBreakers(json) {
  return json.replace(
    /[\x85\u2028\u2029]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`,
  );
}

/**
 * The events of a whole streamed answer: the role, one event per piece (a word, or
 * `pieceLength` characters), the finish reason and the end marker.
 * @param {string} text
 * @param {{ model?: string, finishReason?: string, id?: string, created?: number,
 *   pieceLength?: number }} [options]
 * @returns {string[]}
 */
export function answerEvents(text, options = {}) {
  const id = options.id ?? completionId();
  const model = reportedModel(options.model ?? "gpt-3.5-turbo");
  const created = options.created ?? Math.floor(Date.now() / 1000);
  const base = { id, model, created };
  return [
    sseEvent(
      chunkObject({ ...base, delta: { role: "assistant", content: "" } }),
    ),
    ...(options.pieceLength
      ? fixedPieces(text, options.pieceLength)
      : answerPieces(text)
    ).map((content) => sseEvent(chunkObject({ ...base, delta: { content } }))),
    sseEvent(
      chunkObject({
        ...base,
        delta: {},
        finishReason: options.finishReason ?? "stop",
      }),
    ),
    sseEvent(END_MARKER),
  ];
}

/**
 * The service's error body.
 * @param {string} message
 * @param {{ type?: string, param?: string | null, code?: string | null }} [fields]
 */
export function errorBody(message, fields = {}) {
  return JSON.stringify(
    {
      error: {
        message,
        type: fields.type ?? "invalid_request_error",
        param: fields.param ?? null,
        code: fields.code ?? null,
      },
    },
    null,
    2,
  );
}

/**
 * `text` cut every `length` characters.
 * @param {string} text
 * @param {number} length
 */
function fixedPieces(text, length) {
  const pieces = [];
  for (let at = 0; at < text.length; at += length)
    pieces.push(text.slice(at, at + length));
  return pieces;
}
