// One conversation entry as stored under `messages`, and the built-in greeting.

/** Where an entry stands in its life. */
export type MessageState = "await" | "chunk" | "done" | "length" | "error";

/** One entry of the conversation, exactly as stored. */
export interface ChatMessage {
  /** Creation time in milliseconds since the epoch; identifies the entry. */
  created: number;
  /** The preset id (user entry), the service's model name (answer) or "none" (greeting). */
  model: string;
  role: "user" | "assistant";
  content: string;
  state: MessageState;
  /** The completion id of an answer that received a chunk. */
  id?: string;
  /** The error text of an entry in state "error". */
  status?: string;
  tokenCount?: number;
  tokenCost?: number;
}

/** This run's start, the greeting's `created` for the whole run. */
const runStart = Date.now();

const GREETING: ChatMessage = Object.freeze({
  created: runStart,
  model: "none",
  role: "assistant",
  content: "Hello! How can I assist you?",
  state: "done",
});

/** The built-in first entry; the same `created` every time within a run. */
export function greeting(): ChatMessage {
  return GREETING;
}

/** The conversation when nothing is stored. */
export function defaultConversation(): readonly ChatMessage[] {
  return [GREETING];
}

/**
 * Whether a stored value can be shown and sent as an entry: hand-edited or foreign lists may
 * hold anything, and such items are kept in the list but left out of views and requests.
 */
export function isChatMessage(value: unknown): value is ChatMessage {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.created === "number" &&
    (entry.role === "user" || entry.role === "assistant") &&
    typeof entry.content === "string"
  );
}

/** Whether `value` is an entry (well-formed or not) created at `created`. */
export function createdAt(value: unknown, created: number): boolean {
  return (
    typeof value === "object" &&
    value !== null &&
    (value as { created?: unknown }).created === created
  );
}
