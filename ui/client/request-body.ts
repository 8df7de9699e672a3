// The request body as JSON text with two-space indentation. The platform serialiser already
// escapes minimally (quotation mark, reverse solidus, control characters, lone surrogates) and
// keeps members in insertion order, so the work here is fixing that order.

import type { ChatCompletionRequest } from "./types";

const INDENT = 2;

/** Serialises the request with members in the fixed order; members not given are left out. */
export function serializeRequest(request: ChatCompletionRequest): string {
  const ordered = {
    model: request.model,
    stream: request.stream,
    messages: request.messages.map(({ role, content }) => ({ role, content })),
    temperature: request.temperature,
    max_tokens: request.max_tokens,
  };
  return JSON.stringify(ordered, null, INDENT);
}
