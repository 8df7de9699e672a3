// Carries the in-memory copy's changes to the host, coalesced: at most one write of each kind
// in flight, the next at most 250 ms behind the first change it carries.

import { logWriteFailure } from "./diagnostics";
import { changedRange, entryText } from "./conversation-rows";
import { CREDENTIAL_KEY, MESSAGES_KEY } from "./keys";
import { answerWithin, NoAnswer, WriteLane } from "./write-lane";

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
/** How long a write waits for the host's answer before it counts as failed. */
const ANSWER_DEADLINE_MS = 15_000;
/** More time for a large write: about what the bridge moves per millisecond on a slow machine. */
const DEADLINE_CHARACTERS_PER_MS = 5_000;
/** Removes every row the host holds: larger than any conversation. */
const ALL_ROWS = 2 ** 31 - 1;

/** The conversation as the host holds it: rows, or a plain text (or nothing) whose rows are unknown. */
type HostConversation = readonly unknown[] | null;

/** Rows that differ from `base` only by entries replaced within [start, end). */
interface ReplacedSince {
  base: readonly unknown[];
  start: number;
  end: number;
}

/**
 * What `messages` should become: rows (with what replaced them since an earlier list, when
 * known, so that no whole-list comparison is needed), or a plain text (null removes it).
 */
type PendingConversation =
  { rows: readonly unknown[]; since?: ReplacedSince } | { text: string | null };

/**
 * Change notes of the in-memory copy, and the writes that carry them to the host: value
 * texts, the API key and the conversation each in a lane of their own.
 */
export class DurableWriter {
  readonly #host: DurableHost;
  readonly #values = new Map<string, string | null>();
  #credential: string | undefined;
  #conversation: PendingConversation | undefined;
  #hostConversation: HostConversation;
  /** Whether a splice went through in this run, so the host is known to keep rows. */
  #rowsConfirmed = false;
  readonly #valueLane = new WriteLane(DURABLE_DELAY_MS, () =>
    this.#writeValues(),
  );
  readonly #credentialLane = new WriteLane(DURABLE_DELAY_MS, () =>
    this.#writeCredential(),
  );
  readonly #conversationLane = new WriteLane(DURABLE_DELAY_MS, () =>
    this.#writeConversation(),
  );

  /** `hostRows`: the list the host was loaded with, when it parsed as one. */
  constructor(host: DurableHost, hostRows: readonly unknown[] | null) {
    this.#host = host;
    this.#hostConversation = hostRows;
  }

  /**
   * The host's copy was read (again) after it could not be: `hostRows` is the list it gave,
   * when it parsed as one, and what later writes are measured against.
   */
  hostLoaded(hostRows: readonly unknown[] | null): void {
    this.#hostConversation = hostRows;
  }

  /** Notes a new value text (null: removed) of a key kept among the value texts. */
  noteValue(key: string, text: string | null): void {
    this.#values.set(key, text);
    this.#valueLane.noteChange();
  }

  /** Notes a new API key for the credential store. */
  noteCredential(value: string): void {
    this.#credential = value;
    this.#credentialLane.noteChange();
  }

  /** Notes the conversation's new list. */
  noteRows(rows: readonly unknown[]): void {
    this.#conversation = { rows };
    this.#conversationLane.noteChange();
  }

  /** Notes the conversation's new list `rows`: `previous` with the entry at `index` replaced. */
  noteRowReplaced(
    previous: readonly unknown[],
    rows: readonly unknown[],
    index: number,
  ): void {
    const pending = this.#conversation;
    let since: ReplacedSince | undefined;
    if (pending === undefined) {
      // Everything noted before is in the host or on its way; if that write fails, the base
      // no longer matches the host and the write compares whole lists instead.
      since = { base: previous, start: index, end: index + 1 };
    } else if (
      "rows" in pending &&
      pending.rows === previous &&
      pending.since !== undefined
    ) {
      since = {
        base: pending.since.base,
        start: Math.min(pending.since.start, index),
        end: Math.max(pending.since.end, index + 1),
      };
    }
    this.#conversation = { rows, since };
    this.#conversationLane.noteChange();
  }

  /** Notes a conversation value that is not a list, kept as a plain text (null: removed). */
  noteConversationText(text: string | null): void {
    this.#conversation = { text };
    this.#conversationLane.noteChange();
  }

  /** Writes every change noted so far; resolves once they have been tried. */
  async flush(): Promise<void> {
    await Promise.all([
      this.#valueLane.flush(),
      this.#credentialLane.flush(),
      this.#conversationLane.flush(),
    ]);
  }

  async #writeValues(): Promise<boolean> {
    const values = [...this.#values];
    this.#values.clear();
    const outcomes = await Promise.all(
      values.map(([key, text]) => this.#writeValue(key, text)),
    );
    return outcomes.every(Boolean);
  }

  async #writeValue(key: string, text: string | null): Promise<boolean> {
    try {
      await answerWithin(
        this.#host.setValue(key, text),
        deadlineFor(text?.length ?? 0),
      );
      return true;
    } catch (error) {
      logWriteFailure(key, error);
      // A newer value noted meanwhile replaces this one; otherwise it is tried again.
      if (!this.#values.has(key)) this.#values.set(key, text);
      return false;
    }
  }

  async #writeCredential(): Promise<boolean> {
    const value = this.#credential;
    if (value === undefined) return true;
    this.#credential = undefined;
    try {
      await answerWithin(
        this.#host.writeCredential(value),
        deadlineFor(value.length),
      );
      return true;
    } catch (error) {
      logWriteFailure(CREDENTIAL_KEY, error);
      this.#credential ??= value;
      return false;
    }
  }

  async #writeConversation(): Promise<boolean> {
    const conversation = this.#conversation;
    if (conversation === undefined) return true;
    this.#conversation = undefined;
    try {
      if ("text" in conversation) {
        // Whether or not it lands, the host's rows are no longer known to match.
        this.#hostConversation = null;
        await answerWithin(
          this.#host.setValue(MESSAGES_KEY, conversation.text),
          deadlineFor(conversation.text?.length ?? 0),
        );
      } else {
        await this.#spliceRows(conversation.rows, conversation.since);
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

  async #spliceRows(
    rows: readonly unknown[],
    since: ReplacedSince | undefined,
  ): Promise<void> {
    const held = this.#hostConversation;
    if (held === rows) return;
    try {
      await this.#sendRows(held, rows, since);
    } catch (error) {
      // A refused call left the host as it was; one given up on may still land later (or
      // never), so what the host holds is unknown and the next write sends the whole list.
      if (error instanceof NoAnswer) this.#hostConversation = null;
      throw error;
    }
  }

  async #sendRows(
    held: HostConversation,
    rows: readonly unknown[],
    since: ReplacedSince | undefined,
  ): Promise<void> {
    if (held !== null) {
      const { start, deleteCount, inserted } =
        since !== undefined && since.base === held
          ? {
              start: since.start,
              deleteCount: since.end - since.start,
              inserted: rowsBetween(rows, since.start, since.end),
            }
          : changedRange(held, rows);
      const texts = inserted.map(entryText);
      try {
        await answerWithin(
          this.#host.spliceRows(start, deleteCount, texts),
          deadlineFor(totalLength(texts)),
        );
        return;
      } catch (error) {
        // Until a splice has gone through, the host may keep the list as one plain text
        // (written whole by an earlier run), which refuses a partial splice.
        if (this.#rowsConfirmed || error instanceof NoAnswer) throw error;
      }
    }
    const texts = rows.map(entryText);
    await answerWithin(
      this.#host.spliceRows(0, ALL_ROWS, texts),
      deadlineFor(totalLength(texts)),
    );
  }
}

/** How long a write of `characters` may wait for its answer. */
function deadlineFor(characters: number): number {
  return ANSWER_DEADLINE_MS + characters / DEADLINE_CHARACTERS_PER_MS;
}

/** `rows.slice(start, end)`, which V8 runs slowly on a frozen list however short the slice. */
function rowsBetween(
  rows: readonly unknown[],
  start: number,
  end: number,
): unknown[] {
  const part: unknown[] = [];
  for (let index = start; index < end; index += 1) part.push(rows[index]);
  return part;
}

function totalLength(texts: readonly string[]): number {
  let length = 0;
  for (const text of texts) length += text.length;
  return length;
}
