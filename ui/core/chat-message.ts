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

/** The states an entry can be in, as stored. */
const MESSAGE_STATES: ReadonlySet<unknown> = new Set<MessageState>([
  "await",
  "chunk",
  "done",
  "length",
  "error",
]);
/** The furthest a time may lie from the epoch, in milliseconds, and still be a date. */
export const LATEST_TIME_MS = 8.64e15;

/**
 * Whether a stored value can be shown and sent as an entry: every field present with its type,
 * the optional ones absent or typed, `created` a time a date can hold. Hand-edited or foreign
 * lists may hold anything, and such items are kept in the list but left out of views and
 * requests, so that one odd entry never keeps the others from being drawn.
 */
export function isChatMessage(value: unknown): value is ChatMessage {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    isTime(entry.created) &&
    typeof entry.model === "string" &&
    (entry.role === "user" || entry.role === "assistant") &&
    typeof entry.content === "string" &&
    MESSAGE_STATES.has(entry.state) &&
    optional(entry.id, isText) &&
    optional(entry.status, isText) &&
    optional(entry.tokenCount, isFiniteNumber) &&
    optional(entry.tokenCost, isFiniteNumber)
  );
}

function isTime(value: unknown): boolean {
  return isFiniteNumber(value) && Math.abs(value) <= LATEST_TIME_MS;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isText(value: unknown): boolean {
  return typeof value === "string";
}

function optional(value: unknown, check: (value: unknown) => boolean): boolean {
  return value === undefined || check(value);
}

/** Whether `value` is an entry (well-formed or not) created at `created`. */
export function createdAt(value: unknown, created: number): boolean {
  return (
    typeof value === "object" &&
    value !== null &&
    (value as { created?: unknown }).created === created
  );
}
