// The records the client is configured and called with.

/** Configuration of one `ChatClient`; the send flow sets only the first three. */
export interface ClientOptions {
  /** Root of the API, used verbatim; null, absent or empty selects the OpenAI API. */
  baseURL?: string | null;
  /** The bearer credential. */
  apiKey: string;
  /** Sent as `OpenAI-Organization` when not null, the empty text included. */
  organization?: string | null;
  /** Retries after the first attempt (default 2). */
  maxRetries?: number;
  /** Limit per attempt in milliseconds, covering only the wait for the response head. */
  timeout?: number;
}

/** One element of `messages`. */
export interface ChatCompletionMessage {
  role: "system" | "user" | "assistant";
  content: string;
}

/** The streamed request's body; members are sent in this order. */
export interface ChatCompletionRequest {
  model: string;
  stream: true;
  messages: ChatCompletionMessage[];
  temperature?: number | null;
  max_tokens?: number;
}
