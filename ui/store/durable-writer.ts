// Carries the in-memory copy's changes to the host, coalesced: at most one write of each kind
// in flight, the next at most `delayMs` behind the first change it carries.

import { logWriteFailure } from "./diagnostics";
import { changedRange, entryText } from "./conversation-rows";
import { CREDENTIAL_KEY, MESSAGES_KEY } from "./keys";

/** The host side of the durable copy. */
export interface DurableHost {
  setValue(key: string, value: string | null): Promise<unknown>;
  spliceRows(
    start: number,
    deleteCount: number,
    entries: readonly string[],
  ): Promise<unknown>;
  writeCredential(value: string): Promise<unknown>;
}

/** How far behind the in-memory copy the durable copy may fall. */
export const DURABLE_DELAY_MS = 250;
/** A failed write is tried again after this, doubling up to the cap while it keeps failing. */
const RETRY_CAP_MS = 8000;
/** Removes every row the host holds: larger than any conversation. */
const ALL_ROWS = 2 ** 31 - 1;

/** The conversation as the host holds it: rows, or a plain text (or nothing) whose rows are unknown. */
type HostConversation = readonly unknown[] | null;

/** Change notes of the in-memory copy, and the writes that carry them to the host. */
export class DurableWriter {
  readonly #host: DurableHost;
  readonly #values = new Map<string, string | null>();
  #credential: string | undefined;
  /** What `messages` should become: rows, or a plain text (null removes it). */
  #conversation:
    { rows: readonly unknown[] } | { text: string | null } | undefined;
  #hostConversation: HostConversation;
  /** Whether a splice went through in this run, so the host is known to keep rows. */
  #rowsConfirmed = false;
  #timer: ReturnType<typeof setTimeout> | undefined;
  #timerDue = 0;
  #retryDelayMs = DURABLE_DELAY_MS;
  #running: Promise<void> = Promise.resolve();
  #queued: Promise<void> | undefined;

  /** `hostRows`: the list the host was loaded with, when it parsed as one. */
  constructor(host: DurableHost, hostRows: readonly unknown[] | null) {
    this.#host = host;
    this.#hostConversation = hostRows;
  }

  /** Notes a new value text (null: removed) of a key kept among the value texts. */
  noteValue(key: string, text: string | null): void {
    this.#values.set(key, text);
    this.#schedule(DURABLE_DELAY_MS);
  }

  /** Notes a new API key for the credential store. */
  noteCredential(value: string): void {
    this.#credential = value;
    this.#schedule(DURABLE_DELAY_MS);
  }

  /** Notes the conversation's new list. */
  noteRows(rows: readonly unknown[]): void {
    this.#conversation = { rows };
    this.#schedule(DURABLE_DELAY_MS);
  }

  /** Notes a conversation value that is not a list, kept as a plain text (null: removed). */
  noteConversationText(text: string | null): void {
    this.#conversation = { text };
    this.#schedule(DURABLE_DELAY_MS);
  }

  /** Writes every change noted so far; resolves once they have been tried. */
  flush(): Promise<void> {
    this.#cancelTimer();
    if (this.#queued === undefined) {
      const queued = this.#running.then(() => {
        this.#queued = undefined;
        return this.#writeOnce();
      });
      this.#queued = queued;
      this.#running = queued;
    }
    return this.#queued;
  }

  #schedule(delayMs: number): void {
    const due = Date.now() + delayMs;
    if (this.#timer !== undefined && this.#timerDue <= due) return;
    this.#cancelTimer();
    this.#timerDue = due;
    this.#timer = setTimeout(() => {
      this.#timer = undefined;
      void this.flush();
    }, delayMs);
  }

  #cancelTimer(): void {
    if (this.#timer !== undefined) clearTimeout(this.#timer);
    this.#timer = undefined;
  }

  async #writeOnce(): Promise<void> {
    const values = [...this.#values];
    this.#values.clear();
    const credential = this.#credential;
    this.#credential = undefined;
    const conversation = this.#conversation;
    this.#conversation = undefined;

    const outcomes = await Promise.all([
      ...values.map(([key, text]) => this.#writeValue(key, text)),
      credential === undefined ? true : this.#writeCredential(credential),
      conversation === undefined ? true : this.#writeConversation(conversation),
    ]);
    if (outcomes.every(Boolean)) {
      this.#retryDelayMs = DURABLE_DELAY_MS;
    } else {
      this.#schedule(this.#retryDelayMs);
      this.#retryDelayMs = Math.min(this.#retryDelayMs * 2, RETRY_CAP_MS);
    }
  }

  async #writeValue(key: string, text: string | null): Promise<boolean> {
    try {
      await this.#host.setValue(key, text);
      return true;
    } catch (error) {
      logWriteFailure(key, error);
      // A newer value noted meanwhile replaces this one; otherwise it is tried again.
      if (!this.#values.has(key)) this.#values.set(key, text);
      return false;
    }
  }

  async #writeCredential(value: string): Promise<boolean> {
    try {
      await this.#host.writeCredential(value);
      return true;
    } catch (error) {
      logWriteFailure(CREDENTIAL_KEY, error);
      this.#credential ??= value;
      return false;
    }
  }

  async #writeConversation(
    conversation: { rows: readonly unknown[] } | { text: string | null },
  ): Promise<boolean> {
    try {
      if ("text" in conversation) {
        await this.#host.setValue(MESSAGES_KEY, conversation.text);
        this.#hostConversation = null;
      } else {
        await this.#spliceRows(conversation.rows);
        this.#hostConversation = conversation.rows;
        this.#rowsConfirmed = true;
      }
      return true;
    } catch (error) {
      logWriteFailure(MESSAGES_KEY, error);
      // The host kept what it had, so the next try carries everything changed since then.
      this.#conversation ??= conversation;
      return false;
    }
  }

  async #spliceRows(rows: readonly unknown[]): Promise<void> {
    const held = this.#hostConversation;
    if (held === rows) return;
    if (held !== null) {
      const { start, deleteCount, inserted } = changedRange(held, rows);
      try {
        await this.#host.spliceRows(
          start,
          deleteCount,
          inserted.map(entryText),
        );
        return;
      } catch (error) {
        // Until a splice has gone through, the host may keep the list as one plain text
        // (written whole by an earlier run), which refuses a partial splice.
        if (this.#rowsConfirmed) throw error;
      }
    }
    await this.#host.spliceRows(0, ALL_ROWS, rows.map(entryText));
  }
}
