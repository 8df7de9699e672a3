// @vitest-environment happy-dom
// The host's copy: the conversation kept one row per entry and changed only where it changed,
// writes coalesced, failures retried, and what earlier runs left elsewhere moved into place.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import {
  flushStore,
  openStore,
  readSetting,
  subscribe,
  whenCredentialRead,
  writeConversationEntry,
  writeSetting,
} from "..";
import { CREDENTIAL_WAIT_MS } from "../open-store";
import {
  type FakeHost,
  hostConversation,
  holdCredentialRead,
  installFakeHost,
  settleFakeHost,
} from "./fake-host";

let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warnings = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  localStorage.clear();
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

function splices(host: FakeHost) {
  return host.calls.filter((call) => call.name === "store.splice");
}

async function storeWithRows(count: number): Promise<FakeHost> {
  const host = installFakeHost();
  host.rows = Array.from({ length: count }, (_, i) =>
    JSON.stringify(entry(i, `entry ${i}`)),
  );
  await openStore();
  return host;
}

describe("the conversation in memory", () => {
  test("readers share one frozen list equal to parsing what is stored", async () => {
    await storeWithRows(2);
    const list = readSetting<unknown[]>("messages", []) as unknown[];
    expect(readSetting("messages")).toBe(list);
    expect(Object.isFrozen(list) && Object.isFrozen(list[0])).toBe(true);
    // A new entry is stored as its JSON text, and read back as that text parses.
    writeSetting("messages", [
      ...list,
      { created: 9, note: undefined, when: new Date(0), nested: { a: [1] } },
      undefined,
    ]);
    const written = readSetting<unknown[]>("messages") as unknown[];
    expect(written[0]).toBe(list[0]);
    expect(written.slice(2)).toStrictEqual([
      { created: 9, when: "1970-01-01T00:00:00.000Z", nested: { a: [1] } },
      null,
    ]);
    expect(Object.isFrozen((written[2] as { nested: object }).nested)).toBe(
      true,
    );
  });
});

describe("durable writes", () => {
  test("a streamed answer rewrites one row, coalesced to one splice per flush", async () => {
    const host = await storeWithRows(1000);
    let list = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", [...list, entry(5000, "")]);
    for (const piece of ["Hel", "lo", "!"]) {
      list = readSetting<unknown[]>("messages") as unknown[];
      const last = list.at(-1) as { content: string };
      writeSetting("messages", [
        ...list.slice(0, -1),
        { ...last, content: last.content + piece },
      ]);
    }
    writeSetting("stats", { token: 1, cost: 2 });
    writeSetting("stats", { token: 3, cost: 4 });
    // Nothing reached the host yet.
    expect(host.calls.map((call) => call.name)).toEqual([
      "store.load",
      "credentials.get",
    ]);
    await flushStore();
    expect(splices(host).map((call) => call.args)).toEqual([
      {
        key: "messages",
        start: 1000,
        deleteCount: 0,
        entries: [JSON.stringify(entry(5000, "Hello!"))],
      },
    ]);
    expect(host.texts.get("stats")).toBe('{"token":3,"cost":4}');

    // Deleting in the middle removes that row only.
    list = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", [...list.slice(0, 10), ...list.slice(11)]);
    await flushStore();
    expect(splices(host).at(-1)?.args).toMatchObject({
      start: 10,
      deleteCount: 1,
      entries: [],
    });
    expect(hostConversation(host)).toEqual(readSetting("messages"));
  });

  test("writes reach the host at most 250 ms behind without a flush", async () => {
    const host = await storeWithRows(0);
    writeSetting("model", "gpt-4");
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(host.texts.get("model")).toBe('"gpt-4"');
  });

  test("a failed write is logged once, memory stays the truth, and the next flush carries every change since", async () => {
    const host = await storeWithRows(3);
    host.failing.set("store.splice", "store.splice: database or disk is full");
    const list = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", [...list, entry(10, "a")]);
    await flushStore();
    expect(warnings.mock.calls).toEqual([
      [
        "Error setting localStorage key “messages”:",
        "store.splice: database or disk is full",
      ],
    ]);
    expect(readSetting<unknown[]>("messages")).toHaveLength(4);
    writeSetting("messages", [
      ...(readSetting<unknown[]>("messages") as unknown[]),
      entry(11, "b"),
    ]);
    host.failing.clear();
    await flushStore();
    expect(splices(host).at(-1)?.args).toMatchObject({
      start: 3,
      deleteCount: 0,
    });
    expect(hostConversation(host)).toEqual(readSetting("messages"));
  });

  test("each kind of write keeps its own pace: a hanging credential store holds back no conversation write", async () => {
    const host = await storeWithRows(1);
    host.hanging.add("credentials.set");
    writeSetting("_token", "sk-new");
    writeSetting("model", "gpt-4");
    const list = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", [...list, entry(5, "after the key")]);
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(hostConversation(host)).toEqual(readSetting("messages"));
    expect(host.texts.get("model")).toBe('"gpt-4"');
    expect(host.credential).toBeNull();
  });

  test("a call that never answers is given up, and the next write sends the whole list", async () => {
    vi.useFakeTimers();
    try {
      const host = await storeWithRows(2);
      host.hanging.add("store.splice");
      const list = readSetting<unknown[]>("messages") as unknown[];
      writeSetting("messages", [...list, entry(5, "lost in transit")]);
      await vi.advanceTimersByTimeAsync(15_300);
      expect(warnings.mock.calls).toEqual([
        [
          "Error setting localStorage key “messages”:",
          expect.objectContaining({
            message: expect.stringMatching(/did not answer/),
          }),
        ],
      ]);
      host.hanging.clear();
      writeSetting("messages", [
        ...(readSetting<unknown[]>("messages") as unknown[]),
        entry(6, "next"),
      ]);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(splices(host).at(-1)?.args).toMatchObject({
        start: 0,
        deleteCount: 2 ** 31 - 1,
      });
      expect(hostConversation(host)).toEqual(readSetting("messages"));
    } finally {
      vi.useRealTimers();
    }
  });

  test("a list the host keeps as one text is sent whole, then changed row by row", async () => {
    const host = installFakeHost({
      messages: JSON.stringify([entry(1, "one"), entry(2, "two")]),
    });
    await openStore();
    const list = readSetting<unknown[]>("messages") as unknown[];
    writeSetting("messages", [...list, entry(3, "three")]);
    await flushStore();
    expect(splices(host).map((call) => call.args.start)).toEqual([2, 0]);
    expect(host.rows).toHaveLength(3);
    writeSetting("messages", list);
    await flushStore();
    expect(splices(host).at(-1)?.args).toMatchObject({
      start: 2,
      deleteCount: 1,
    });
    expect(warnings).not.toHaveBeenCalled();
  });

  test("a value that is not a list is stored as its text", async () => {
    const host = await storeWithRows(2);
    writeSetting("messages", { not: "a list" });
    await flushStore();
    expect(host.texts.get("messages")).toBe('{"not":"a list"}');
    expect(host.rows).toBeNull();
  });
});

describe("one entry replaced in place, as a streamed answer is", () => {
  test("readers get a new frozen list at once; the host gets that row alone, coalesced per flush", async () => {
    const host = await storeWithRows(1000);
    const before = readSetting<unknown[]>("messages") as unknown[];
    const seen: unknown[] = [];
    const stop = subscribe("messages", () =>
      seen.push(readSetting("messages")),
    );
    expect(writeConversationEntry(998, entry(998, "first"))).toBe(true);
    expect(writeConversationEntry(998, entry(998, "second"))).toBe(true);
    stop();
    const after = readSetting<unknown[]>("messages") as unknown[];
    expect(seen).toHaveLength(2);
    expect(seen[0]).not.toBe(seen[1]);
    expect(seen[1]).toBe(after);
    expect(Object.isFrozen(after) && Object.isFrozen(after[998])).toBe(true);
    expect(after[997]).toBe(before[997]);
    expect(after[998]).toStrictEqual(entry(998, "second"));
    expect(before[998]).toStrictEqual(entry(998, "entry 998"));
    await flushStore();
    expect(splices(host).map((call) => call.args)).toEqual([
      {
        key: "messages",
        start: 998,
        deleteCount: 1,
        entries: [JSON.stringify(entry(998, "second"))],
      },
    ]);
    // Two rows between flushes (two answers streaming at once): one splice from one to the other.
    writeConversationEntry(3, entry(3, "x"));
    writeConversationEntry(7, entry(7, "y"));
    await flushStore();
    expect(splices(host).at(-1)?.args).toMatchObject({
      start: 3,
      deleteCount: 5,
    });
    expect(hostConversation(host)).toEqual(readSetting("messages"));
  });

  test.each([
    ["past the end", 2, { messages: "[1,2]" }],
    ["before the start", -1, { messages: "[1,2]" }],
    ["a value that is no list", 0, { messages: '{"not":"a list"}' }],
    ["nothing stored", 0, {}],
  ])("%s: nothing changes and nobody is told", async (_, index, texts) => {
    installFakeHost(texts);
    await openStore();
    const before = readSetting("messages");
    const told = vi.fn();
    const stop = subscribe("messages", told);
    expect(writeConversationEntry(index, entry(1, "x"))).toBe(false);
    stop();
    expect(told).not.toHaveBeenCalled();
    expect(readSetting("messages")).toStrictEqual(before);
  });

  test("after other changes of the list, or a write that failed on its way, the host still ends equal to memory", async () => {
    const host = await storeWithRows(10);
    const rows = () => readSetting<unknown[]>("messages") as unknown[];
    // A replacement, a deletion before it, and the same entry replaced at its new place.
    writeConversationEntry(9, entry(9, "a"));
    writeSetting("messages", [...rows().slice(0, 2), ...rows().slice(3)]);
    writeConversationEntry(8, entry(9, "b"));
    await flushStore();
    expect(hostConversation(host)).toEqual(rows());

    // A refused write is carried by the next flush, together with what was replaced since.
    host.failing.set("store.splice", "store.splice: database or disk is full");
    writeConversationEntry(8, entry(9, "c"));
    await flushStore();
    writeConversationEntry(0, entry(0, "d"));
    host.failing.clear();
    await flushStore();
    expect(hostConversation(host)).toEqual(rows());

    // A replacement noted while a write is on its way, which then fails.
    host.hanging.add("store.splice");
    writeConversationEntry(8, entry(9, "e"));
    const onItsWay = flushStore();
    const sent = splices(host).length;
    while (splices(host).length === sent)
      await new Promise((resolve) => setTimeout(resolve, 1));
    writeConversationEntry(0, entry(0, "f"));
    host.hanging.clear();
    for (const release of host.releaseHanging.splice(0)) release();
    await onItsWay;
    await flushStore();
    expect(hostConversation(host)).toEqual(rows());
    expect(warnings).toHaveBeenCalledTimes(2);
  });
});

describe("the API key", () => {
  test("comes from the credential store and is written back to it", async () => {
    const host = installFakeHost({}, "sk-kept");
    await openStore();
    await whenCredentialRead();
    expect(readSetting("_token")).toBe("sk-kept");
    writeSetting("_token", "sk-1");
    writeSetting("_token", "sk-12");
    await flushStore();
    expect(host.credential).toBe("sk-12");
    expect(host.texts.has("_token")).toBe(false);
  });

  test("a key left among the value texts moves to the credential store", async () => {
    const host = installFakeHost({ _token: '"sk-old"' });
    await openStore();
    await whenCredentialRead();
    expect(readSetting("_token")).toBe("sk-old");
    expect(host.credential).toBe("sk-old");
    expect(host.texts.has("_token")).toBe(false);
  });

  test("an unreadable credential store reads as absent with a warning; a write still goes through", async () => {
    const host = installFakeHost();
    host.failing.set("credentials.get", "cannot read the credential store");
    await openStore();
    await whenCredentialRead();
    expect(readSetting("_token", "")).toBe("");
    expect(warnings).toHaveBeenCalledWith(
      "Error reading localStorage key “_token”:",
      "cannot read the credential store",
    );
    host.failing.set("credentials.set", "cannot write the credential store");
    writeSetting("_token", "sk-new");
    expect(readSetting("_token")).toBe("sk-new");
    await flushStore();
    expect(warnings).toHaveBeenLastCalledWith(
      "Error setting localStorage key “_token”:",
      "cannot write the credential store",
    );
  });
});

describe("a credential store that answers late (a keyring waiting to be unlocked)", () => {
  test("the values are there before the key; the key's change is told when it comes", async () => {
    installFakeHost({ model: '"gpt-4"' });
    const answer = holdCredentialRead();
    await openStore();
    expect(readSetting("model")).toBe("gpt-4");
    expect(readSetting("_token")).toBeNull();
    const seen: unknown[] = [];
    subscribe("_token", () => seen.push(readSetting("_token")));
    answer("sk-kept");
    await whenCredentialRead();
    expect(seen).toEqual(["sk-kept"]);
    expect(warnings).not.toHaveBeenCalled();
  });

  test("an earlier run's copy of the key is removed, not moved over a key the user entered meanwhile", async () => {
    const host = installFakeHost({ _token: '"sk-old"' });
    const answer = holdCredentialRead();
    await openStore();
    writeSetting("_token", "sk-typed");
    answer(null);
    await whenCredentialRead();
    await flushStore();
    expect(readSetting("_token")).toBe("sk-typed");
    expect(host.credential).toBe("sk-typed");
    expect(host.texts.has("_token")).toBe(false);
    const writes = host.calls.filter((call) => call.name === "credentials.set");
    expect(writes).toHaveLength(1);
  });

  /** Opens the store, and lets the key's read go unanswered past the wait; returns the way to answer it. */
  async function openWhileKeyIsLocked(): Promise<{
    host: FakeHost;
    answer: (value: string | null) => void;
  }> {
    const host = installFakeHost();
    const answer = holdCredentialRead();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await openStore();
      const read = whenCredentialRead();
      await vi.advanceTimersByTimeAsync(CREDENTIAL_WAIT_MS);
      await read;
    } finally {
      vi.useRealTimers();
    }
    return { host, answer };
  }

  test("opens without the key, then takes it when it comes, without writing it back", async () => {
    const { host, answer } = await openWhileKeyIsLocked();
    expect(readSetting("_token")).toBeNull();
    expect(warnings).toHaveBeenCalledWith(
      "Error reading localStorage key “_token”:",
      expect.objectContaining({ message: expect.stringMatching(/unlocked/) }),
    );
    const seen: unknown[] = [];
    subscribe("_token", () => seen.push(readSetting("_token")));
    answer("sk-unlocked");
    await vi.waitFor(() => expect(seen).toEqual(["sk-unlocked"]));
    await flushStore();
    expect(host.calls.map((call) => call.name)).not.toContain(
      "credentials.set",
    );
  });

  test("a key the user entered meanwhile wins over the late one", async () => {
    const { host, answer } = await openWhileKeyIsLocked();
    writeSetting("_token", "sk-typed");
    answer("sk-unlocked");
    await flushStore();
    expect(readSetting("_token")).toBe("sk-typed");
    expect(host.credential).toBe("sk-typed");
  });
});

describe("keys an earlier run left in the web view's localStorage", () => {
  test("move into the host once, the host's own values winning", async () => {
    const conversation = [entry(1, "kept")];
    localStorage.setItem("messages", JSON.stringify(conversation));
    localStorage.setItem("model", '"gpt-4"');
    localStorage.setItem("temperature", "0.3");
    localStorage.setItem("_token", '"sk-local"');
    localStorage.setItem("unrelated", "1");
    const host = installFakeHost({ temperature: "1.5" });
    await openStore();
    await whenCredentialRead();
    expect(readSetting("messages")).toEqual(conversation);
    expect(readSetting("model")).toBe("gpt-4");
    expect(readSetting("temperature")).toBe(1.5);
    expect(readSetting("_token")).toBe("sk-local");
    expect(hostConversation(host)).toEqual(conversation);
    expect(host.texts.get("model")).toBe('"gpt-4"');
    expect(host.credential).toBe("sk-local");
    expect(Object.keys(localStorage)).toEqual(["unrelated"]);
  });

  test("a key the host refused stays in localStorage for the next run", async () => {
    localStorage.setItem("model", '"gpt-4"');
    const host = installFakeHost();
    host.failing.set("store.set", "store.set: disk I/O error");
    await openStore();
    expect(readSetting("model")).toBe("gpt-4");
    expect(localStorage.getItem("model")).toBe('"gpt-4"');
  });
});

describe("failed writes tried again", () => {
  test.each([
    [
      "a setting",
      "store.set",
      "model",
      (host: FakeHost) => host.texts.get("model"),
    ],
    [
      "the API key",
      "credentials.set",
      "_token",
      (host: FakeHost) => host.credential,
    ],
  ])(
    "%s: a value noted while the failing write was on its way wins over the failed one",
    async (_, command, key, stored) => {
      const host = await storeWithRows(0);
      host.hanging.add(command);
      writeSetting(key, "older");
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(host.calls.filter((call) => call.name === command)).toHaveLength(
        1,
      );
      writeSetting(key, "newer");
      // The older write fails only now, with the newer value already noted.
      host.hanging.clear();
      for (const refuse of host.releaseHanging.splice(0)) refuse();
      await flushStore();
      await flushStore();
      expect(stored(host)).toBe(key === "_token" ? "newer" : '"newer"');
    },
  );

  test("a write that keeps failing is tried again at least every 8 s", async () => {
    vi.useFakeTimers();
    try {
      const host = await storeWithRows(0);
      host.failing.set("store.set", "store.set: database is locked");
      writeSetting("model", "gpt-4");
      const tries: number[] = [];
      for (let second = 0; second < 120; second++) {
        await vi.advanceTimersByTimeAsync(1_000);
        const count = host.calls.filter((c) => c.name === "store.set").length;
        while (tries.length < count) tries.push(second);
      }
      const gaps = tries.slice(1).map((at, i) => at - tries[i]!);
      expect(Math.max(...gaps)).toBeLessThanOrEqual(8);
      host.failing.clear();
      await vi.advanceTimersByTimeAsync(8_000);
      expect(host.texts.get("model")).toBe('"gpt-4"');
    } finally {
      vi.useRealTimers();
    }
  });

  test("hiding the document writes what is pending at once", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const host = await storeWithRows(0);
      writeSetting("system_prompt", "Be brief.");
      Object.defineProperty(document, "visibilityState", {
        value: "hidden",
        configurable: true,
      });
      document.dispatchEvent(new Event("visibilitychange"));
      // No timer has run: only the hiding can have carried the write.
      for (let turn = 0; turn < 5; turn++)
        await new Promise((resolve) => setImmediate(resolve));
      expect(host.texts.get("system_prompt")).toBe('"Be brief."');
    } finally {
      Reflect.deleteProperty(document, "visibilityState");
      vi.useRealTimers();
    }
  });
});
