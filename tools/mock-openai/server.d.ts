// Types of server.js for the TypeScript tests that drive it.

/** One scripted reply; see server.js. */
export interface Reply {
  status?: number;
  headers?: Record<string, string>;
  body?: string | Uint8Array | Array<string | Uint8Array>;
  chunkSize?: number;
  writeDelayMs?: number;
  headDelayMs?: number;
  headless?: "hang" | "drop";
  ending?: "end" | "hang" | "drop";
  /** After the body, written again and again until the client goes away. */
  endless?: string;
}

/** One request as received. */
export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
  /** Still being written, written whole, or cut off by a lost connection. */
  reply: "open" | "complete" | "cut";
}

/** Options of the server. */
export interface MockServerOptions {
  port?: number;
  host?: string;
  answer?: string;
  pieceDelayMs?: number;
  /** Refuse every request with an `Origin` header with 403 and send no CORS headers. */
  noCors?: boolean;
  /** The ids `GET /v1/models` lists; when given, chat requests for other ids answer 404. */
  models?: string[];
  /** Whose error texts to use; "ollama" also asks for no key. */
  flavour?: "openai" | "ollama";
}

/** A running server. */
export interface MockServer {
  port: number;
  baseURL: string;
  requests: RecordedRequest[];
  enqueue(...replies: Reply[]): void;
  close(): Promise<void>;
}

/** Starts the server; resolves once it listens. */
export function createMockServer(
  options?: MockServerOptions,
): Promise<MockServer>;
