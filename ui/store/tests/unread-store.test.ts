// @vitest-environment happy-dom
// A start on which the host's copy could not be read (a lock another program holds, a full
// disk): nothing written meanwhile replaces what is stored, the copy is read again, and what
// the user did meanwhile joins what was stored.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import {
  flushStore,
  openStore,
  readSetting,
  storeReadFailure,
  subscribe,
  writeConversationEntry,
  writeSetting,
} from "..";
import { mergeUnreadWrite } from "../unread-writes";
import { type FakeHost, installFakeHost, settleFakeHost } from "./fake-host";

const LOCKED = "store.load: the database is locked by another program";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await settleFakeHost(flushStore);
  vi.restoreAllMocks();
});

const entry = (created: number, content: string) => ({
  created,
  model: "gpt-4",
  role: "user",
  content,
  state: "done",
});

/** A host holding two entries, totals and a model, whose load fails until released. */
async function unreadableStore(): Promise<FakeHost> {
  const host = installFakeHost({
    stats: '{"token":31,"cost":0.5}',
    model: '"gpt-4"',
  });
  host.rows = [entry(1, "one"), entry(2, "two")].map((e) => JSON.stringify(e));
  host.failing.set("store.load", LOCKED);
  await openStore();
  return host;
}

const writes = (host: FakeHost) =>
  host.calls.filter((call) =>
    ["store.set", "store.splice"].includes(call.name),
  );

describe("a store whose host copy could not be read", () => {
  test("writes stay in memory, the flush reads again, and what was done meanwhile joins what is stored", async () => {
    const host = await unreadableStore();
    expect(storeReadFailure()).toBe(LOCKED);
    const greeting = entry(100, "Hello!");
    writeSetting("messages", [greeting, entry(101, "sent while locked")]);
    writeConversationEntry(1, entry(101, "sent while locked, edited"));
    writeSetting("stats", { token: 4, cost: 0.25 });
    writeSetting("model", "gpt-3.5-turbo");
    writeSetting("temperature", 0.5);
    await flushStore();
    // The reload failed again: nothing reached the host.
    expect(writes(host)).toEqual([]);
    expect(readSetting("messages")).toHaveLength(2);

    let told = 0;
    subscribe("model", () => (told += 1));
    host.failing.clear();
    await flushStore();
    expect(storeReadFailure()).toBeNull();
    expect(readSetting("messages")).toEqual([
      entry(1, "one"),
      entry(2, "two"),
      greeting,
      entry(101, "sent while locked, edited"),
    ]);
    // Only the new entries were sent, after the stored ones.
    expect(
      writes(host).filter((call) => call.name === "store.splice"),
    ).toMatchObject([{ args: { start: 2, deleteCount: 0 } }]);
    expect(host.rows?.map((row) => JSON.parse(row).content)).toEqual([
      "one",
      "two",
      "Hello!",
      "sent while locked, edited",
    ]);
    expect(JSON.parse(host.texts.get("stats")!)).toEqual({
      token: 35,
      cost: 0.75,
    });
    // A stored setting wins over one chosen over its default; a new one lands.
    expect(readSetting("model")).toBe("gpt-4");
    expect(host.texts.get("model")).toBe('"gpt-4"');
    expect(host.texts.get("temperature")).toBe("0.5");
    expect(told).toBeGreaterThan(0);
  });

  test("is read again on its own, with a growing pause", async () => {
    vi.useFakeTimers();
    try {
      const host = await unreadableStore();
      const loads = () =>
        host.calls.filter((call) => call.name === "store.load").length;
      // After 1 s, then 1 s, then 2 s...
      await vi.advanceTimersByTimeAsync(1000);
      expect(loads()).toBe(2);
      await vi.advanceTimersByTimeAsync(1000);
      expect(loads()).toBe(3);
      await vi.advanceTimersByTimeAsync(1000);
      expect(loads()).toBe(3);
      host.failing.clear();
      await vi.advanceTimersByTimeAsync(1000);
      expect(loads()).toBe(4);
      expect(storeReadFailure()).toBeNull();
      expect(readSetting("messages")).toHaveLength(2);
      expect(readSetting("stats")).toEqual({ token: 31, cost: 0.5 });
      expect(writes(host)).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("merging a key written before the stored one was read", () => {
  test.each([
    [
      "nothing stored: the write lands",
      "model",
      undefined,
      "m",
      { value: "m" },
    ],
    ["a stored setting is kept", "model", "gpt-4", "m", undefined],
    [
      "entries go after the stored ones",
      "messages",
      [1, 2],
      [3],
      { value: [1, 2, 3] },
    ],
    [
      "a stored text that is no list is kept",
      "messages",
      { a: 1 },
      [3],
      undefined,
    ],
    [
      "totals add up, fields the stored one lacks included",
      "stats",
      { token: 31, cost: 1, note: "x" },
      { token: 4, cost: 0.5, extra: 2 },
      { value: { token: 35, cost: 1.5, note: "x", extra: 2 } },
    ],
    [
      "stored totals that are no object are kept",
      "stats",
      7,
      { token: 1 },
      undefined,
    ],
  ])("%s", (_, key, stored, written, merged) => {
    expect(mergeUnreadWrite(key, stored, written)).toEqual(merged);
  });
});

describe("a stored row that is not JSON", () => {
  test("is left out of the entries, kept as it is by every write, and costs no other row", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const host = installFakeHost({ stats: '{"token":31,"cost":0.5}' });
    const damaged = '{"created":2,"role":"user","content":"cut off';
    host.rows = [
      JSON.stringify(entry(1, "one")),
      damaged,
      JSON.stringify(entry(3, "three")),
    ];
    await openStore();
    expect(storeReadFailure()).toBeNull();
    expect(errors.mock.calls.map(([first]) => first)).toEqual([
      "Error parsing JSON:",
    ]);
    const list = readSetting<unknown[]>("messages") as unknown[];
    expect(list).toHaveLength(3);
    expect(list[0]).toEqual(entry(1, "one"));
    expect(list[1]).toEqual({});
    expect(list[2]).toEqual(entry(3, "three"));

    // A send appends; deleting the entry before it moves the damaged row unchanged.
    writeSetting("messages", [...list, entry(4, "four")]);
    await flushStore();
    writeSetting("messages", (readSetting("messages") as unknown[]).slice(1));
    await flushStore();
    expect(host.rows).toEqual([
      damaged,
      JSON.stringify(entry(3, "three")),
      JSON.stringify(entry(4, "four")),
    ]);
    // A write of the whole list (after the host kept it as one text) carries it back as read.
    const kept = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", "not a list");
    await flushStore();
    writeSetting("messages", kept);
    await flushStore();
    expect(host.rows?.[0]).toBe(damaged);
    expect(host.texts.get("stats")).toBe('{"token":31,"cost":0.5}');
  });
});
