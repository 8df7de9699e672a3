// The three editing operations of the message list, as functions of the stored list. Items
// that are not well-formed entries stay where they are.

import { createdAt, defaultConversation } from "./chat-message";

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
