// The editing operations of the message list, as functions of the stored list. Items that are
// not well-formed entries stay where they are.

import {
  type ChatMessage,
  createdAt,
  defaultConversation,
  isChatMessage,
} from "./chat-message";

/** The list without every entry created at `created` ("Delete the message"). */
export function withoutEntry(
  list: readonly unknown[],
  created: number,
): unknown[] {
  return list.filter((item) => !createdAt(item, created));
}

/** The entries before the first one created at `created` ("Delete everything below"). */
export function entriesBefore(
  list: readonly unknown[],
  created: number,
): unknown[] {
  const index = list.findIndex((item) => createdAt(item, created));
  return index < 0 ? list.slice() : list.slice(0, index);
}

/** The list after "Clear History": this run's greeting alone. */
export function clearedConversation(): readonly unknown[] {
  return defaultConversation();
}

/** The last exchange of the list, when the last well-formed entry is an answer that can be
 * asked for again: not an error, and right after a user entry. Malformed items are skipped. */
export function lastExchange(
  list: readonly unknown[],
): { user: ChatMessage; answer: ChatMessage } | undefined {
  const entries = lastTwoEntries(list);
  if (entries === undefined) return undefined;
  const [user, answer] = entries;
  return user.role === "user" &&
    answer.role === "assistant" &&
    answer.state !== "error"
    ? { user, answer }
    : undefined;
}

/** "Regenerate" on the answer created at `created`: the list without the last exchange and the
 * text to send again, or undefined when that answer is no longer the one to regenerate. */
export function regeneration(
  list: readonly unknown[],
  created: number,
): { remaining: unknown[]; text: string } | undefined {
  const exchange = lastExchange(list);
  if (exchange?.answer.created !== created) return undefined;
  const { user, answer } = exchange;
  return {
    remaining: list.filter((item) => item !== user && item !== answer),
    text: user.content,
  };
}

function lastTwoEntries(
  list: readonly unknown[],
): [ChatMessage, ChatMessage] | undefined {
  const found: ChatMessage[] = [];
  for (let index = list.length - 1; index >= 0 && found.length < 2; index--) {
    const item = list[index];
    if (isChatMessage(item)) found.unshift(item);
  }
  return found.length === 2 ? [found[0]!, found[1]!] : undefined;
}
