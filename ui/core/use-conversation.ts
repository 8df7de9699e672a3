// What `App` holds: the conversation and the totals from the store, with the operations on them.

import { useMemo } from "preact/hooks";

import { useSetting, writeSetting } from "../store";
import { announceAbandonedSend } from "./abandoned-sends";
import {
  type ChatMessage,
  defaultConversation,
  isChatMessage,
} from "./chat-message";
import {
  clearedConversation,
  entriesBefore,
  regeneration,
  withoutEntry,
} from "./editing";
import { isRunning, stopAnswer } from "./running-sends";
import { currentConversation, prepareSend, sendMessage } from "./send-flow";
import { NO_USAGE, type UsageStats, usageOf } from "./usage";

/** The conversation's entries and totals, and what the views may do with them. */
export interface Conversation {
  /** The well-formed entries, oldest first. */
  messages: readonly ChatMessage[];
  stats: UsageStats;
  /** Sends a typed text; the answer streams into `messages`. */
  onSend(text: string): void;
  /** The user typed in the composer: a send may follow. */
  onTyping(): void;
  /** "Delete the message". */
  remove(message: ChatMessage): void;
  /** "Delete everything below": removes `message` and every entry after it. */
  ask(message: ChatMessage): void;
  /** "Clear History": the greeting alone; the totals stay. */
  onClearMessage(): void;
  /** "Stop generating": ends the answer's stream, keeping what arrived. */
  stop(message: ChatMessage): void;
  /** "Regenerate": removes the last answer and the user entry before it, and sends that text
   * again as a new send. */
  regenerate(message: ChatMessage): void;
}

/** Sends `text`; when the send is given up the composer is told why and takes the text back. */
async function sendFromComposer(text: string): Promise<void> {
  const abandoned = await sendMessage(text);
  if (abandoned !== undefined) announceAbandonedSend(abandoned);
}

/**
 * Sends the last exchange's text again in its place. A send given up stored nothing, so the
 * exchange is put back as it was, or its text goes to the composer when the list has changed
 * since (nothing the user wrote is lost either way).
 */
async function regenerateExchange(
  before: readonly unknown[],
  again: { remaining: unknown[]; text: string },
): Promise<void> {
  writeSetting("messages", again.remaining);
  const without = currentConversation();
  const abandoned = await sendMessage(again.text);
  if (abandoned === undefined) return;
  if (currentConversation() === without) {
    writeSetting("messages", before);
    announceAbandonedSend({ reason: abandoned.reason });
  } else {
    announceAbandonedSend(abandoned);
  }
}

const operations = {
  onSend: (text: string) => void sendFromComposer(text),
  onTyping: prepareSend,
  // Edits start from the list as it stands when chosen, which a streaming answer may have
  // changed since the last draw.
  remove: (message: ChatMessage) =>
    void writeSetting(
      "messages",
      withoutEntry(currentConversation(), message.created),
    ),
  ask: (message: ChatMessage) =>
    void writeSetting(
      "messages",
      entriesBefore(currentConversation(), message.created),
    ),
  onClearMessage: () => void writeSetting("messages", clearedConversation()),
  stop: (message: ChatMessage) => void stopAnswer(message.created),
  regenerate: (message: ChatMessage) => {
    // A second choice of the item, or one on a list that changed since, finds nothing to do.
    if (isRunning(message.created)) return;
    const before = currentConversation();
    const again = regeneration(before, message.created);
    if (again === undefined) return;
    void regenerateExchange(before, again);
  },
};

/** The conversation and totals bound to the store; redraws on every change of either. */
export function useConversation(): Conversation {
  const [stored] = useSetting<readonly unknown[]>(
    "messages",
    defaultConversation(),
  );
  const [storedStats] = useSetting<unknown>("stats", NO_USAGE);
  const messages = useMemo(
    () =>
      Array.isArray(stored)
        ? (stored as readonly unknown[]).filter(isChatMessage)
        : defaultConversation(),
    [stored],
  );
  const stats = useMemo(() => usageOf(storedStats), [storedStats]);
  return { messages, stats, ...operations };
}
