// The server's own list of models: `GET <base URL>/models`, answered in OpenAI's list shape
// `{"object": "list", "data": [{"id": …}, …]}` by OpenAI and by the local servers that speak
// its API (Ollama, LM Studio, llama.cpp).

import { clientDescriptionHeaders } from "./client-description";
import { composeErrorMessage, partsFromBody } from "./error-message";
import {
  ClientError,
  makeServiceError,
  TransportError,
  TransportTimeout,
} from "./errors";
import {
  CLIENT_LIBRARY,
  CLIENT_MESSAGES,
  MODEL_LIST_LIMITS,
  MODELS_PATH,
} from "./limits";
import { mergeHeaders, unsendableSetting } from "./request-headers";
import { apiURL } from "./request-url";
import { type ClientRuntime, platformRuntime } from "./runtime";

/** Where to ask and with which credentials: the chat's own settings. */
export interface ModelListOptions {
  baseURL?: string | null;
  /** Sent as the bearer credential when not empty; local servers often need none. */
  apiKey: string;
  organization?: string | null;
  /** Limit for the head and the body; `MODEL_LIST_LIMITS.timeoutMs` when absent. */
  timeoutMs?: number;
}

/** Orders ids as a person reads them: "gpt-4.1" before "gpt-10", case aside. */
const ID_ORDER = new Intl.Collator("en", {
  numeric: true,
  sensitivity: "base",
});

/**
 * The ids the server lists, sorted and without repeats. Rejects with an `Error` whose message
 * is the text to show: the service's own for a failure status, "Connection error." or
 * "Request timed out." for the transport, and a text of its own for an answer that is no list.
 */
export async function listServerModels(
  options: ModelListOptions,
  runtime: Partial<Pick<ClientRuntime, "fetch" | "startTimer">> = {},
): Promise<string[]> {
  const { fetch, startTimer } = { ...platformRuntime, ...runtime };
  const url = apiURL(options.baseURL, MODELS_PATH);
  const unsendable = unsendableSetting(options);
  if (unsendable !== undefined) throw new ClientError(unsendable);

  const controller = new AbortController();
  let timedOut = false;
  const cancelTimer = startTimer(
    options.timeoutMs ?? MODEL_LIST_LIMITS.timeoutMs,
    () => {
      timedOut = true;
      controller.abort();
    },
  );
  const transportFailure = (cause: unknown) =>
    timedOut
      ? new TransportTimeout(CLIENT_MESSAGES.timeout, cause)
      : new TransportError(CLIENT_MESSAGES.connection, cause);
  try {
    let response: Response;
    let text: string;
    try {
      response = await fetch(url, {
        method: "GET",
        headers: listHeaders(options),
        redirect: "follow",
        signal: controller.signal,
      });
      text = await boundedText(response);
    } catch (failure) {
      if (failure instanceof ClientError) throw failure;
      throw transportFailure(failure);
    }
    if (!response.ok) {
      const parts = partsFromBody(response.status, text);
      throw makeServiceError(composeErrorMessage(parts), {
        status: response.status,
        headers: response.headers,
        error: parts.error,
      });
    }
    return listedIds(text);
  } finally {
    cancelTimer();
  }
}

/** The chat's credentials and client description, asking for JSON. */
function listHeaders({
  apiKey,
  organization,
}: ModelListOptions): Record<string, string> {
  return mergeHeaders([
    {
      Accept: "application/json",
      "User-Agent": `${CLIENT_LIBRARY.name}/JS ${CLIENT_LIBRARY.version}`,
    },
    clientDescriptionHeaders(),
    {
      Authorization: apiKey === "" ? undefined : `Bearer ${apiKey}`,
      "OpenAI-Organization": organization,
    },
  ]);
}

/** The body as text, given up once it outgrows `MODEL_LIST_LIMITS.maxBodyBytes`. */
async function boundedText(response: Response): Promise<string> {
  if (response.body === null) return "";
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.byteLength;
    if (length > MODEL_LIST_LIMITS.maxBodyBytes) {
      void reader.cancel().catch(() => undefined);
      throw new ClientError(CLIENT_MESSAGES.modelListTooLong);
    }
    parts.push(value);
  }
  const whole = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.byteLength;
  }
  return new TextDecoder().decode(whole);
}

/** The non-empty text ids of a list answer, sorted, each once. */
function listedIds(text: string): string[] {
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    throw new ClientError(CLIENT_MESSAGES.notModelList);
  }
  const data = (list as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) throw new ClientError(CLIENT_MESSAGES.notModelList);
  const ids = new Set<string>();
  for (const model of data) {
    const id = (model as { id?: unknown } | null)?.id;
    if (typeof id === "string" && id !== "") ids.add(id);
  }
  return [...ids].sort(ID_ORDER.compare);
}
