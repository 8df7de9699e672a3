// The Chat Completions client: one streamed request per send, with its retries, time-outs and
// the decoding of the answer's event stream.
//
//     const client = new ChatClient({ baseURL, apiKey, organization });
//     const stream = await client.createChatCompletionStream(request);
//     for await (const chunk of stream) { ... }   // chunk: the JSON value of one event
//
// Failures, thrown by either step, are `Error`s whose `message` is the text to show the user.

export { ChatClient, type StreamOptions } from "./chat-client";
export { ChunkStream } from "./chunk-stream";
export { ChunkDecoder } from "./chunk-decoder";
export { EventDecoder, type ServerSentEvent } from "./event-decoder";
export { LineSplitter, type LineSink } from "./line-splitter";
export {
  ClientError,
  ServiceError,
  TransportError,
  TransportTimeout,
  BadRequestError,
  AuthenticationError,
  PermissionDeniedError,
  NotFoundError,
  ConflictError,
  UnprocessableEntityError,
  RateLimitError,
  InternalServerError,
} from "./errors";
export {
  type ClientRuntime,
  type FetchFunction,
  platformRuntime,
} from "./runtime";
export type {
  ChatCompletionMessage,
  ChatCompletionRequest,
  ClientOptions,
} from "./types";
export { listServerModels, type ModelListOptions } from "./model-list";
