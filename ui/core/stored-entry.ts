// Where one of a send's entries stands in the stored conversation, so that each update of it
// costs the same however long the conversation is.
//
// Performance notes: an answer is rewritten once per streamed chunk. Finding it by `created`
// from the end of the list is cheap while it is the last entry, but costs a walk of the whole
// list once it is gone (deleted) or far from the end; remembering its index makes the usual
// update a single comparison, with the search kept for a list that someone else reordered.

import { readSetting, writeConversationEntry } from "../store";
import { type ChatMessage, createdAt, isChatMessage } from "./chat-message";

/** One entry of the conversation, followed by its `created` across other changes of the list. */
export class StoredEntry {
  readonly #created: number;
  #index = -1;

  constructor(created: number) {
    this.#created = created;
  }

  /** Whether the conversation still holds the entry. */
  isPresent(): boolean {
    return this.#indexIn(storedList()) >= 0;
  }

  /**
   * Stores `entry` (created at the same time) in its place in the list as it now stands;
   * returns the stored copy, or undefined when the entry is no longer there.
   */
  replace(entry: ChatMessage): ChatMessage | undefined {
    const index = this.#indexIn(storedList());
    if (index < 0) return undefined;
    writeConversationEntry(index, entry);
    const stored = storedList()[index];
    return isChatMessage(stored) ? stored : undefined;
  }

  #indexIn(list: readonly unknown[]): number {
    if (!createdAt(list[this.#index], this.#created))
      this.#index = lastIndexCreatedAt(list, this.#created);
    return this.#index;
  }
}

/** The stored conversation; an absent or unusable value holds no entry of a send. */
function storedList(): readonly unknown[] {
  const stored = readSetting<readonly unknown[]>("messages");
  return Array.isArray(stored) ? stored : [];
}

/** Searches from the end, where a send's own entries usually are. */
function lastIndexCreatedAt(list: readonly unknown[], created: number): number {
  for (let index = list.length - 1; index >= 0; index -= 1) {
    if (createdAt(list[index], created)) return index;
  }
  return -1;
}
