// What bench/send-flow/run.mjs measures, bundled for Node: the real store and send flow on a
// happy-dom window, the host's durable copy a stand-in that answers at once (the host's own
// cost of a splice is measured natively by bench/store/).

import { Window } from "happy-dom";

import type { ChatMessage } from "../../ui/core/chat-message";
import { loadEncoder } from "../../ui/core/encoder";
import { sendMessage } from "../../ui/core/send-flow";
import { StoredEntry } from "../../ui/core/stored-entry";
import {
  flushStore,
  openStore,
  readSetting,
  subscribe,
  writeSetting,
} from "../../ui/store";

const win = new Window({ url: "http://127.0.0.1/" });
Object.assign(globalThis, {
  window: win,
  document: win.document,
  location: win.location,
  CustomEvent: win.CustomEvent,
  StorageEvent: win.StorageEvent,
  localStorage: win.localStorage,
});

let storedRows: string[] = [];
/** Characters the stand-in host was sent, so the writes cannot be optimised away. */
export let hostCharacters = 0;

(window as unknown as { __QUILLET__: unknown }).__QUILLET__ = {
  invoke: (name: string, args: Record<string, unknown>) => {
    if (name === "store.load")
      return Promise.resolve({ messages: `[${storedRows.join(",")}]` });
    if (name === "store.splice") {
      const entries = args.entries as string[];
      for (const entry of entries) hostCharacters += entry.length;
      return Promise.resolve(null);
    }
    if (name === "credentials.get") return Promise.resolve(null);
    return Promise.resolve(null);
  },
};

const WORDS =
  "the quick brown fox jumps over a lazy dog while seven wizards quietly judge boxing matches";

/** A conversation of about `bytes` characters of entry text, entries of `entryBytes` each. */
function conversation(bytes: number, entryBytes: number): ChatMessage[] {
  const count = Math.max(1, Math.round(bytes / entryBytes));
  const content = (WORDS + " ")
    .repeat(Math.ceil(entryBytes / 91))
    .slice(0, entryBytes);
  return Array.from({ length: count }, (_, i) => ({
    created: 1000 + i,
    model: "gpt-4",
    role: i % 2 ? "assistant" : "user",
    content: `${i} ${content}`,
    state: "done",
  }));
}

/** Opens the store on a stored conversation. */
async function storeHolding(entries: ChatMessage[]): Promise<void> {
  storedRows = entries.map((entry) => JSON.stringify(entry));
  await openStore();
}

/** Milliseconds from `onSend` to the user entry stored, for `sends` sends in a row. */
export async function sendTimes(
  bytes: number,
  sends: number,
): Promise<number[]> {
  await loadEncoder();
  await storeHolding(conversation(bytes, 4000));
  const times: number[] = [];
  for (let send = 0; send < sends; send += 1) {
    const text = `question ${send}`;
    let stored = 0;
    const stop = subscribe("messages", () => {
      if (stored !== 0) return;
      const list = readSetting<readonly ChatMessage[]>("messages") ?? [];
      if (list.some((entry) => entry.content === text))
        stored = performance.now();
    });
    const started = performance.now();
    // No API key is stored, so the answer ends as an error entry without a request.
    await sendMessage(text);
    stop();
    times.push(stored - started);
    await flushStore();
  }
  return times;
}

/**
 * Milliseconds per streamed chunk on a conversation of about `bytes`: the write, the
 * notification, every binding's new value, and the durable write carried to the host.
 */
export async function chunkTimes(
  bytes: number,
  chunks: number,
  bindings: number,
): Promise<number[]> {
  await storeHolding(conversation(bytes, 2000));
  let seen = 0;
  const stops = Array.from({ length: bindings }, () =>
    subscribe("messages", () => {
      seen += (readSetting<readonly unknown[]>("messages") ?? []).length;
    }),
  );
  const base = readSetting<readonly ChatMessage[]>("messages") ?? [];
  const answer: ChatMessage = {
    created: 9e12,
    model: "gpt-4",
    role: "assistant",
    content: "",
    state: "chunk",
  };
  writeSetting("messages", [...base, answer]);
  await flushStore();
  const stored = new StoredEntry(answer.created);
  const times: number[] = [];
  let content = "";
  for (let chunk = 0; chunk < chunks; chunk += 1) {
    content += " word";
    const started = performance.now();
    // As the send flow does: the answer replaced in its place in the list as it now stands.
    stored.replace({ ...answer, content });
    await flushStore();
    times.push(performance.now() - started);
  }
  for (const stop of stops) stop();
  if (seen === 0) throw new Error("no binding was notified");
  return times;
}

/** The number of entries of the stored conversation. */
export function storedLength(): number {
  return (readSetting<readonly unknown[]>("messages") ?? []).length;
}

/**
 * Milliseconds per bare copy of the stored list into a new frozen list with its last entry
 * replaced: the part of a chunk's update that must grow with the list.
 */
export function copyTimes(copies: number): number[] {
  let list = readSetting<readonly unknown[]>("messages") ?? [];
  const times: number[] = [];
  for (let copy = 0; copy < copies; copy += 1) {
    const started = performance.now();
    const next = [...list];
    next[next.length - 1] = { copy };
    list = Object.freeze(next);
    times.push(performance.now() - started);
  }
  if (list.length === 0) throw new Error("nothing was copied");
  return times;
}
