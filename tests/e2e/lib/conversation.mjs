// Driving the conversation in the real program: settings through the store and credential
// commands, typing into the composer, and reading the list and the totals off the document.
import { setTimeout as delay } from "node:timers/promises";

import { invokeInDocument, startQuillet, waitForDocument } from "./quillet.mjs";

/** Starts the program on its own data directory and waits until the interface has drawn. */
export async function startOnData(dataDirectory) {
  const quillet = await startQuillet({
    env: { XDG_DATA_HOME: dataDirectory },
  });
  await waitForComposer(quillet.session);
  return quillet;
}

/** The longest a condition is waited for, and one look at it may take, unless told otherwise. */
const kUntilTimeoutMs = 30_000;

/**
 * Waits until `check` resolves truthy, at most `timeoutMs`, or for `attempts` looks `every`
 * apart when that is given (a look that does slow work of its own counts once); returns its
 * value. A look that never answers counts as not met once `timeoutMs` has passed. A condition
 * not met fails with `what`, or the check's own source, so the output says what never came.
 */
export async function until(
  check,
  {
    attempts,
    every = 50,
    timeoutMs = kUntilTimeoutMs,
    what = String(check),
  } = {},
) {
  const deadline = Date.now() + timeoutMs;
  for (let look = 1; ; look++) {
    const cap = attempts ? timeoutMs : deadline - Date.now();
    // Unreferenced, so that a look which answered leaves no timer holding the test file open.
    const late = delay(Math.max(cap, 0), false, { ref: false });
    const value = await Promise.race([check(), late]);
    if (value) return value;
    if (attempts ? look >= attempts : Date.now() >= deadline) break;
    await delay(every);
  }
  const spent = attempts ? `${attempts} looks` : `${timeoutMs / 1000} s`;
  throw new Error(`waited ${spent} in vain for: ${what}`);
}

/**
 * Waits until the composer and the conversation are there, so the store has been read and the
 * list drawn (the window draws once before the entries).
 */
export function waitForComposer(session) {
  return until(() =>
    session.execute(
      "return !!document.querySelector('textarea[placeholder=\"Enter message here...\"]') && !!document.querySelector('[data-chat-box]');",
    ),
  );
}

/** Stores the API key and the base URL, then loads the document again to read them. */
export async function configure(session, { apiKey, baseURL }) {
  const results = [
    await invokeInDocument(session, "credentials.set", {
      key: "_token",
      value: apiKey,
    }),
    await invokeInDocument(session, "store.set", {
      key: "openai_base_url",
      value: JSON.stringify(baseURL),
    }),
  ];
  for (const result of results)
    if ("error" in result) throw new Error(result.error);
  await reload(session);
}

/** Loads the document again and waits until it has drawn. */
export async function reload(session) {
  // The mark goes with the old document, so the new one is known by its absence.
  await session.execute("window.__beforeReload = true; location.reload();");
  await until(
    () =>
      session
        .execute("return window.__beforeReload === undefined;")
        .catch(() => false),
    { what: "the document to load again" },
  );
  await waitForDocument(session);
  await waitForComposer(session);
}

/** Types `text` into the composer and presses Enter; resolves once the send shows. */
export async function send(session, text) {
  await session.execute(
    "document.querySelector('textarea[placeholder=\"Enter message here...\"]').focus({ preventScroll: true });",
  );
  const keys = [...text, "\uE007"].flatMap((value) => [
    { type: "keyDown", value },
    { type: "keyUp", value },
  ]);
  await untilSent(session, () =>
    session.performActions([{ type: "key", id: "keyboard", actions: keys }]),
  );
}

/**
 * Runs `press` (the key presses of a send) and waits until the list shows the send's entries.
 * The first send of a run may first wait for the token counter and the API key.
 */
export async function untilSent(session, press) {
  const newest = () =>
    session.execute(
      "return [...document.querySelectorAll('[data-created]')].at(-1)?.dataset.created ?? null;",
    );
  const before = await newest();
  await press();
  await until(async () => (await newest()) !== before);
}

/** The number of entries shown and the last `count` of them (created, role, state, text). */
export function lastEntries(session, count = 3) {
  return session.execute(
    `const all = document.querySelectorAll("[data-created]");
     return {
       shown: all.length,
       last: [...all].slice(-arguments[0]).map((entry) => ({
         created: Number(entry.dataset.created),
         role: entry.dataset.role,
         state: entry.dataset.state,
         text: entry.querySelector("[data-entry-text]").textContent,
       })),
     };`,
    [count],
  );
}

/** The totals as the status strip shows them. */
export function totals(session) {
  return session.execute(
    `return {
       token: document.querySelector('[data-total="token"]').textContent,
       cost: document.querySelector('[data-total="cost"]').textContent,
     };`,
  );
}

/** How far behind the program's memory its stored copy may fall. */
export const DURABLE_DELAY_MS = 250;
/** Room for a write to travel to the database and for our polling of the document. */
export const DELIVERY_MS = 250;

/**
 * Stores 1,000 entries of about 54 KB each (54 MB of row texts) through the host's store, built
 * in the document so that they need not cross the WebDriver connection. Resolves to the rows'
 * total length, or to the host's error as text. The last entry's text starts "999 The quick".
 */
export function storeLargeConversation(session) {
  return session.executeAsync(
    `const done = arguments[0];
     const paragraph = "The quick brown fox jumps over the lazy dog. ".repeat(1200);
     const entries = Array.from({ length: 1000 }, (_, i) => JSON.stringify({
       created: 1000 + i, model: "gpt-4", role: i % 2 ? "assistant" : "user",
       content: i + " " + paragraph, state: "done",
     }));
     window.__QUILLET__.invoke("store.splice", {
       key: "messages", start: 0, deleteCount: 2147483647, entries,
     }).then(() => done(entries.join(",").length), (error) => done(String(error)));`,
  );
}

/** The stored values as the document would load them, summarised in the document. */
export function storedSummary(session) {
  return session.executeAsync(
    `const done = arguments[0];
     fetch("/__store__/load").then((response) => response.json()).then((values) => {
       const messages = JSON.parse(values.messages ?? "[]");
       done({
         bytes: (values.messages ?? "").length,
         count: messages.length,
         last: messages.slice(-2),
         stats: values.stats ?? null,
       });
     }, (error) => done({ error: String(error) }));`,
  );
}
