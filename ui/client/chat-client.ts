// One streamed Chat Completions request: the attempt loop with its retries and time-outs.

import { ChunkStream } from "./chunk-stream";
import { composeErrorMessage, partsFromBody } from "./error-message";
import {
  ClientError,
  makeServiceError,
  type ServiceError,
  TransportError,
  TransportTimeout,
} from "./errors";
import { CLIENT_DEFAULTS, CLIENT_MESSAGES } from "./limits";
import { serializeRequest } from "./request-body";
import { attemptHeaders, unsendableSetting } from "./request-headers";
import { chatCompletionsURL } from "./request-url";
import { retryDelayMs, mayRetry } from "./retry-policy";
import { type ClientRuntime, platformRuntime } from "./runtime";
import type { ChatCompletionRequest, ClientOptions } from "./types";

/** An attempt's time-out: it aborts the attempt's transfer when it fires. */
interface AttemptTimer {
  readonly fired: boolean;
  cancel(): void;
}

/** What one attempt came to: a response head (its timer still running, since an error body is
 * read within the same time-out), or a transport failure before it. */
type AttemptOutcome =
  | { response: Response; controller: AbortController; timer: AttemptTimer }
  | { failure: unknown; timedOut: boolean };

/** The request as sent on every attempt. */
interface PreparedRequest {
  url: string;
  body: Uint8Array<ArrayBuffer>;
  headers: Record<string, string>;
  signal: AbortSignal | undefined;
}

/** What a caller may add to one request. */
export interface StreamOptions {
  /** Gives the request up: before the answer it rejects with the signal's reason and is not
   * retried; once streaming, the stream ends quietly as after `ChunkStream.abort`. */
  signal?: AbortSignal;
}

/** A client for one send. Usage:
 *
 *     const client = new ChatClient({ baseURL, apiKey, organization });
 *     const stream = await client.createChatCompletionStream(request);
 *     for await (const chunk of stream) { ... }
 *
 * Every failure is an `Error` whose `message` is the text to show the user. */
export class ChatClient {
  readonly #options: ClientOptions;
  readonly #runtime: ClientRuntime;

  /** Keeps the options; does no input or output. `runtime` replaces platform services (the
   * transport, clock, timers, randomness) for tests and other transports. */
  constructor(options: ClientOptions, runtime: Partial<ClientRuntime> = {}) {
    this.#options = options;
    this.#runtime = { ...platformRuntime, ...runtime };
  }

  /** Posts the request, retrying as the service and the rules allow, and resolves with the
   * stream of the first success response. Rejects with a `ServiceError`, `TransportError` or
   * `TransportTimeout` once no retry is left, at once with the URL parser's error, or with the
   * reason of `options.signal` when it aborts first. */
  async createChatCompletionStream(
    request: ChatCompletionRequest,
    options: StreamOptions = {},
  ): Promise<ChunkStream> {
    const prepared = this.#prepare(request, options.signal);
    const maxRetries = this.#options.maxRetries ?? CLIENT_DEFAULTS.maxRetries;
    for (let retriesLeft = maxRetries; ; retriesLeft -= 1) {
      prepared.signal?.throwIfAborted();
      const outcome = await this.#attempt(prepared);
      if (prepared.signal?.aborted) {
        if ("response" in outcome) outcome.timer.cancel();
        throw prepared.signal.reason;
      }
      const retriesMade = maxRetries - retriesLeft;
      if ("response" in outcome) {
        const { response, controller, timer } = outcome;
        if (retriesLeft <= 0 || !mayRetry(response.status, response.headers)) {
          if (!response.ok) throw await serviceErrorOf(response, timer);
        }
        timer.cancel();
        if (response.ok) return new ChunkStream(response.body, controller);
        discardBody(response);
        await this.#wait(retriesMade, response.headers, prepared.signal);
      } else if (retriesLeft > 0) {
        await this.#wait(retriesMade, undefined, prepared.signal);
      } else {
        throw outcome.timedOut
          ? new TransportTimeout(CLIENT_MESSAGES.timeout, outcome.failure)
          : new TransportError(CLIENT_MESSAGES.connection, outcome.failure);
      }
    }
  }

  /** URL, body and headers come out the same on every attempt, so they are built once. */
  #prepare(
    request: ChatCompletionRequest,
    signal: AbortSignal | undefined,
  ): PreparedRequest {
    const url = chatCompletionsURL(this.#options.baseURL);
    // Sending would fail in the transport on every attempt and end in "Connection error.".
    const unsendable = unsendableSetting(this.#options);
    if (unsendable !== undefined) throw new ClientError(unsendable);
    const body = new TextEncoder().encode(serializeRequest(request));
    const headers = attemptHeaders({
      bodyByteLength: body.byteLength,
      apiKey: this.#options.apiKey,
      organization: this.#options.organization,
    });
    return { url, body, headers, signal };
  }

  /** Sends once. The time-out covers the wait for the response head and, for a failure status,
   * the reading of its body; the caller cancels it once it has what it needs. */
  async #attempt({
    url,
    body,
    headers,
    signal,
  }: PreparedRequest): Promise<AttemptOutcome> {
    const controller = new AbortController();
    // Linked for the attempt's whole life: the stream of a success keeps this controller.
    signal?.addEventListener("abort", () => controller.abort(signal.reason), {
      once: true,
    });
    const timer = { fired: false, cancel: () => {} };
    timer.cancel = this.#runtime.startTimer(
      this.#options.timeout ?? CLIENT_DEFAULTS.timeoutMs,
      () => {
        timer.fired = true;
        controller.abort();
      },
    );
    try {
      const response = await this.#runtime.fetch(url, {
        method: "POST",
        headers,
        body,
        redirect: "follow",
        signal: controller.signal,
      });
      return { response, controller, timer };
    } catch (failure) {
      timer.cancel();
      return { failure, timedOut: timer.fired };
    }
  }

  #wait(
    retriesMade: number,
    headers: Headers | undefined,
    signal: AbortSignal | undefined,
  ): Promise<void> {
    const { now, random, sleep } = this.#runtime;
    return untilAborted(
      sleep(retryDelayMs({ retriesMade, headers, now: now(), random })),
      signal,
    );
  }
}

/** The error for a final failure status; the body text is read whole for its message, within
 * what is left of the attempt's time-out (a body that stalls reads as "Request timed out."). */
async function serviceErrorOf(
  response: Response,
  timer: AttemptTimer,
): Promise<ServiceError> {
  let bodyText: string;
  try {
    bodyText = await response.text();
  } catch (failure) {
    bodyText = timer.fired
      ? CLIENT_MESSAGES.timeout
      : failure instanceof Error
        ? failure.message
        : String(failure);
  } finally {
    timer.cancel();
  }
  const parts = partsFromBody(response.status, bodyText);
  return makeServiceError(composeErrorMessage(parts), {
    status: response.status,
    headers: response.headers,
    error: parts.error,
  });
}

/** `work`, or a rejection with the signal's reason as soon as it aborts. */
function untilAborted(
  work: Promise<void>,
  signal: AbortSignal | undefined,
): Promise<void> {
  if (signal === undefined) return work;
  return new Promise<void>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    if (signal.aborted) return onAbort();
    signal.addEventListener("abort", onAbort, { once: true });
    work
      .then(resolve, reject)
      .finally(() => signal.removeEventListener("abort", onAbort));
  });
}

/** A response that will be retried is not read; cancelling frees its connection. */
function discardBody(response: Response): void {
  response.body?.cancel().catch(() => undefined);
}
