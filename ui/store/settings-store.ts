// The settings store: every value text held in memory, so that bindings read and write
// synchronously, with the host keeping the durable copy a little behind (durable-writer.ts).

import {
  adoptParsedRows,
  adoptReplacedRow,
  adoptWrittenRows,
} from "./conversation-rows";
import {
  logParseFailure,
  logReadFailure,
  logWriteFailure,
} from "./diagnostics";
import { DurableWriter, type DurableHost } from "./durable-writer";
import { CREDENTIAL_KEY, MESSAGES_KEY } from "./keys";
import { mergeUnreadWrite } from "./unread-writes";
import { WriteLane } from "./write-lane";

/** The event every write raises in the program's window, carrying the written key. */
export const LOCAL_STORAGE_EVENT = "local-storage";

/** Called after a key changed; it reads the key again. */
export type SettingListener = () => void;

/**
 * A host whose value texts could not be read is asked again after this, the pause doubling
 * while it keeps failing (a lock another program holds, a disk that has no room).
 */
export const RELOAD_DELAY_MS = 1000;

/** How a store that could not read the host's copy reads it again. */
export interface StoreOptions {
  /** Reads every value text anew, as at the opening. */
  reload?: () => Promise<HostCopy>;
  target?: Window;
}

/** The host's copy as read. */
export interface HostCopy {
  /**
   * Value texts by key; `messages` as its whole text unless given as `rows`; `_token` is not
   * among them.
   */
  texts: Record<string, string>;
  /** The conversation, parsed, when it is a list. */
  rows?: unknown[];
}

/** What the store starts from. */
export interface StoreContents extends HostCopy {
  /** Why the value texts could not be read, if they could not. */
  storeFailure?: unknown;
  /** Whether the host holds the conversation it gave (false: it must be sent whole). */
  conversationInHost?: boolean;
}

/** The in-memory copy with the reading, writing and notification rules of bindings. */
export class SettingsStore {
  readonly #texts = new Map<string, string>();
  /** The conversation when its text is a JSON list: the one frozen value every reader shares. */
  #rows: readonly unknown[] | null = null;
  #credentialFailure: { error: unknown } | null = null;
  /**
   * Why the host's value texts could not be read; keys written since read from memory, and
   * none of them reaches the host (it holds values the document never saw) until a reload
   * succeeds and merges them.
   */
  #storeFailure: { error: unknown } | null = null;
  readonly #writtenKeys = new Set<string>();
  readonly #listeners = new Map<string, Set<SettingListener>>();
  readonly #readStateListeners = new Set<SettingListener>();
  readonly #writer: DurableWriter;
  readonly #reload: (() => Promise<HostCopy>) | undefined;
  readonly #reloadLane = new WriteLane(RELOAD_DELAY_MS, () =>
    this.#tryReload(),
  );
  readonly #window: Window;
  #closed = false;
  readonly #onLocalStorage = (event: Event) =>
    this.#notify((event as CustomEvent<{ key: string }>).detail.key);
  readonly #onStorage = (event: Event) =>
    this.#notify((event as StorageEvent).key);

  constructor(
    contents: StoreContents,
    host: DurableHost,
    { reload, target = window }: StoreOptions = {},
  ) {
    for (const [key, text] of Object.entries(contents.texts)) {
      if (key !== CREDENTIAL_KEY) this.#texts.set(key, text);
    }
    if ("storeFailure" in contents)
      this.#storeFailure = { error: contents.storeFailure };
    this.#takeConversation(contents.rows);
    this.#writer = new DurableWriter(
      host,
      contents.conversationInHost === false ? null : this.#rows,
    );
    this.#window = target;
    this.#reload = reload;
    target.addEventListener(LOCAL_STORAGE_EVENT, this.#onLocalStorage);
    target.addEventListener("storage", this.#onStorage);
    if (this.#storeFailure !== null && reload !== undefined)
      this.#reloadLane.noteChange();
  }

  /** Why the host's copy could not be read, while it has not been read; else null. */
  readFailure(): unknown {
    return this.#storeFailure === null ? null : this.#storeFailure.error;
  }

  /** Calls `listener` whenever `readFailure` changes; returns the undo. */
  subscribeReadState(listener: SettingListener): () => void {
    this.#readStateListeners.add(listener);
    return () => this.#readStateListeners.delete(listener);
  }

  /** Stops following the window's notifications (the store is being replaced). */
  close(): void {
    this.#closed = true;
    this.#window.removeEventListener(LOCAL_STORAGE_EVENT, this.#onLocalStorage);
    this.#window.removeEventListener("storage", this.#onStorage);
  }

  /**
   * Reads `key` as a binding does: `absent` for no text, an empty text or a text that does not
   * parse (logged), undefined for the text "undefined", otherwise the parsed value. Values of
   * `messages` that are lists are shared and frozen.
   */
  read<T>(key: string, absent: T): T | undefined {
    if (key === CREDENTIAL_KEY && this.#credentialFailure !== null) {
      logReadFailure(key, this.#credentialFailure.error);
      return absent;
    }
    if (
      key !== CREDENTIAL_KEY &&
      this.#storeFailure !== null &&
      !this.#writtenKeys.has(key)
    ) {
      logReadFailure(key, this.#storeFailure.error);
      return absent;
    }
    if (key === MESSAGES_KEY && this.#rows !== null) return this.#rows as T;
    const text = this.#texts.get(key);
    if (text === undefined || text === "") return absent;
    if (text === "undefined") return undefined;
    try {
      return JSON.parse(text) as T;
    } catch (error) {
      logParseFailure(error);
      return absent;
    }
  }

  /** The stored text of `key` (the conversation's list as the host gives it), or null. */
  storedText(key: string): string | null {
    if (key === MESSAGES_KEY && this.#rows !== null)
      return JSON.stringify(this.#rows);
    return this.#texts.get(key) ?? null;
  }

  /**
   * Stores `value` under `key` and notifies every binding of the key before returning; the
   * durable copy follows. Returns false, logged, when the value cannot be stored.
   */
  write(key: string, value: unknown): boolean {
    // Until the host's copy is read, what is written stays in memory (the API key excepted:
    // the credential store was read on its own).
    const held = this.#storeFailure !== null && key !== CREDENTIAL_KEY;
    try {
      if (key === MESSAGES_KEY && Array.isArray(value)) {
        this.#rows = adoptWrittenRows(this.#rows ?? [], value);
        this.#texts.delete(key);
        if (!held) this.#writer.noteRows(this.#rows);
      } else {
        const text = serialize(key, value);
        this.#texts.set(key, text);
        if (key === CREDENTIAL_KEY) {
          this.#credentialFailure = null;
          this.#writer.noteCredential(value as string);
        } else if (key === MESSAGES_KEY) {
          this.#rows = null;
          if (!held) this.#writer.noteConversationText(text);
        } else if (!held) {
          this.#writer.noteValue(key, text);
        }
      }
    } catch (error) {
      logWriteFailure(key, error);
      return false;
    }
    this.#writtenKeys.add(key);
    // The host is read again before anything written now could reach it.
    if (held) void this.#reloadLane.flush();
    this.#window.dispatchEvent(
      new CustomEvent(LOCAL_STORAGE_EVENT, { detail: { key } }),
    );
    return true;
  }

  /**
   * Stores `entry` in place of the entry at `index` of the conversation, with the rules of
   * `write`; its cost does not grow with the list, and the durable copy rewrites that row alone.
   * Returns false, with nothing changed, when the conversation read now is no list holding
   * `index`, or (logged) when the entry cannot be stored.
   */
  writeConversationEntry(index: number, entry: unknown): boolean {
    const previous = this.#rows;
    if (
      previous === null ||
      !Number.isInteger(index) ||
      index < 0 ||
      index >= previous.length ||
      (this.#storeFailure !== null && !this.#writtenKeys.has(MESSAGES_KEY))
    )
      return false;
    try {
      this.#rows = adoptReplacedRow(previous, index, entry);
    } catch (error) {
      logWriteFailure(MESSAGES_KEY, error);
      return false;
    }
    if (this.#storeFailure === null)
      this.#writer.noteRowReplaced(previous, this.#rows, index);
    this.#window.dispatchEvent(
      new CustomEvent(LOCAL_STORAGE_EVENT, { detail: { key: MESSAGES_KEY } }),
    );
    return true;
  }

  /**
   * Takes the API key that the credential store gave (null: it holds none); until then the key
   * reads as absent. A key written in this run meanwhile wins. Not written back.
   */
  adoptCredential(value: string | null): void {
    if (this.#closed || this.credentialWritten()) return;
    this.#credentialFailure = null;
    if (value === null) this.#texts.delete(CREDENTIAL_KEY);
    else this.#texts.set(CREDENTIAL_KEY, JSON.stringify(value));
    this.#window.dispatchEvent(
      new CustomEvent(LOCAL_STORAGE_EVENT, { detail: { key: CREDENTIAL_KEY } }),
    );
  }

  /** Notes why the API key could not be read: reads report it, until a key is written. */
  failCredential(error: unknown): void {
    if (!this.credentialWritten()) this.#credentialFailure = { error };
  }

  /** Whether a key was written in this run. */
  credentialWritten(): boolean {
    return this.#writtenKeys.has(CREDENTIAL_KEY);
  }

  /** Calls `listener` after every change of `key` (or of the whole store); returns the undo. */
  subscribe(key: string, listener: SettingListener): () => void {
    let listeners = this.#listeners.get(key);
    if (listeners === undefined) {
      listeners = new Set();
      this.#listeners.set(key, listeners);
    }
    listeners.add(listener);
    return () => listeners.delete(listener);
  }

  /** Writes every pending durable change now (reading the host's copy first, if it was not). */
  async flush(): Promise<void> {
    if (this.#storeFailure !== null && this.#reload !== undefined)
      await this.#reloadLane.flush();
    await this.#writer.flush();
  }

  /** Reads the host's copy again; true once it is read (or nothing is left to read). */
  async #tryReload(): Promise<boolean> {
    if (this.#storeFailure === null || this.#closed || !this.#reload)
      return true;
    let copy: HostCopy;
    try {
      copy = await this.#reload();
    } catch (error) {
      if (this.#closed || this.#storeFailure === null) return true;
      this.#storeFailure = { error };
      this.#tellReadState();
      return false;
    }
    if (this.#closed || this.#storeFailure === null) return true;
    this.#adoptHostCopy(copy);
    return true;
  }

  #tellReadState(): void {
    for (const listener of [...this.#readStateListeners]) listener();
  }

  /**
   * Takes the host's value texts as read now: keys written meanwhile are merged into what the
   * host holds (unread-writes.ts) and written through; every binding reads its key again.
   */
  #adoptHostCopy({ texts, rows }: HostCopy): void {
    const written = [...this.#writtenKeys].filter(
      (key) => key !== CREDENTIAL_KEY,
    );
    const writtenValues = new Map(
      written.map((key) => [key, this.read<unknown>(key, undefined)]),
    );
    const credential = this.#texts.get(CREDENTIAL_KEY);
    this.#texts.clear();
    for (const [key, text] of Object.entries(texts)) {
      if (key !== CREDENTIAL_KEY) this.#texts.set(key, text);
    }
    if (credential !== undefined) this.#texts.set(CREDENTIAL_KEY, credential);
    this.#rows = null;
    this.#takeConversation(rows);
    this.#storeFailure = null;
    this.#writer.hostLoaded(this.#rows);
    for (const [key, value] of writtenValues) {
      const merged = mergeUnreadWrite(key, this.#storedValue(key), value);
      if (merged === undefined)
        logWriteFailure(
          key,
          "the stored value could not be read when this one was written; the stored one is kept",
        );
      else this.write(key, merged.value);
    }
    this.#tellReadState();
    this.#notify(null);
  }

  /** The value the host holds for `key`, undefined when it holds none or it does not parse. */
  #storedValue(key: string): unknown {
    if (key === MESSAGES_KEY && this.#rows !== null) return this.#rows;
    const text = this.#texts.get(key);
    if (text === undefined || text === "" || text === "undefined")
      return undefined;
    try {
      return JSON.parse(text);
    } catch {
      return undefined;
    }
  }

  #notify(key: string | null): void {
    const keys = key === null ? [...this.#listeners.keys()] : [key];
    for (const each of keys) {
      for (const listener of [...(this.#listeners.get(each) ?? [])]) listener();
    }
  }

  /** The conversation's list (`rows`, or a text that is one) becomes the shared frozen value. */
  #takeConversation(rows: unknown[] | undefined): void {
    if (rows !== undefined) {
      this.#rows = adoptParsedRows(rows);
      this.#texts.delete(MESSAGES_KEY);
      return;
    }
    const text = this.#texts.get(MESSAGES_KEY);
    if (text === undefined || text === "" || text === "undefined") return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      // Left as a text: every read logs it, as for any key.
      return;
    }
    if (!Array.isArray(parsed)) return;
    this.#rows = adoptParsedRows(parsed);
    this.#texts.delete(MESSAGES_KEY);
  }
}

/** The value text of `value`; only a text can be kept in the credential store. */
function serialize(key: string, value: unknown): string {
  if (key === CREDENTIAL_KEY && typeof value !== "string")
    throw new TypeError("only a text can be kept in the credential store");
  // As the web view's localStorage does with what JSON.stringify gives for undefined.
  return String(JSON.stringify(value));
}
