// Protocol constants and limits of the Chat Completions client, in one table each so that the
// logic never carries bare numbers.

/** Where requests go when no base URL is configured; the public OpenAI API root. */
export const DEFAULT_BASE_URL = "https://api.openai.com/v1";

/** The path appended to the base URL for every request. */
export const CHAT_COMPLETIONS_PATH = "/chat/completions";

/** The path of the server's list of models, below the base URL. */
export const MODELS_PATH = "/models";

/** Bounds of reading the server's model list. */
export const MODEL_LIST_LIMITS = {
  /** For the head and the whole body: the list is asked for while the user waits on it. */
  timeoutMs: 15_000,
  /** Well above the longest lists known (some hundred models with descriptions). */
  maxBodyBytes: 16 * 1024 * 1024,
} as const;

/** Defaults for the optional client settings. */
export const CLIENT_DEFAULTS = {
  maxRetries: 2,
  timeoutMs: 600_000,
} as const;

/** The client library's own identity, reported in `User-Agent` and the description headers. */
export const CLIENT_LIBRARY = {
  name: "QuilletChat",
  version: "1.0.0",
  language: "js",
} as const;

/** Bounds and shape of the waits between attempts. */
export const RETRY_DELAY = {
  /** Header delays are honoured only strictly between 0 and this many milliseconds. */
  headerLimitMs: 60_000,
  /** The first default wait before jitter. */
  initialSeconds: 0.5,
  /** Default waits never grow beyond this. */
  maxSeconds: 8,
  /** The largest share of the default wait that jitter may take away. */
  jitterShare: 0.25,
} as const;

/** Statuses retried when the service gives no `x-should-retry` verdict (plus 500 and above). */
export const RETRYABLE_STATUSES: ReadonlySet<number> = new Set([408, 409, 429]);

/** Statuses from this one up are server failures, always retryable by default. */
export const FIRST_SERVER_ERROR_STATUS = 500;

/** Header names read from a failed response. */
export const RETRY_HEADERS = {
  delayMs: "retry-after-ms",
  delay: "retry-after",
  verdict: "x-should-retry",
} as const;

/**
 * Bounds on what the decoder holds of an event stream at once. A real event is a few hundred
 * characters and a whole answer rarely a megabyte, so these stand far above any real stream;
 * they keep a server that never ends a line or an event from taking all memory.
 */
export const STREAM_LIMITS = {
  /** Characters of one line, before its terminator. */
  lineChars: 16 * 1024 * 1024,
  /** Characters of all the lines of one event, comments and ignored fields included. */
  eventChars: 32 * 1024 * 1024,
} as const;

/** Texts of the failures the client raises itself. */
export const CLIENT_MESSAGES = {
  connection: "Connection error.",
  timeout: "Request timed out.",
  noBody: "Attempted to iterate over a response with no body",
  noStatusOrBody: "(no status code or body)",
  noBodySuffix: " status code (no body)",
  notModelList: "The server's answer is not a list of models.",
  modelListTooLong: "The server's list of models is too long to read.",
  secondIteration:
    "This stream has already been read; a ChunkStream can be iterated only once",
  lineTooLong: (limit: number) =>
    `The service sent an event-stream line longer than ${limit.toLocaleString("en-US")} ` +
    "characters, so the answer was stopped there.",
  eventTooLong: (limit: number) =>
    `The service sent an event-stream event longer than ${limit.toLocaleString("en-US")} ` +
    "characters, so the answer was stopped there.",
  unsendableSetting: (setting: string) =>
    `The ${setting} in the settings cannot be sent: it contains a line break or a character ` +
    "that HTTP headers do not allow, such as a typographic quote. Enter it again in the settings.",
} as const;

/** The marker that ends the answer; matched as a prefix of an event's data. */
export const END_MARKER = "[DONE]";
