// @vitest-environment happy-dom
// The store's reading, writing and notification rules, through the plain functions and the
// hooks, on an in-memory copy loaded from a stand-in host.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import {
  flushStore,
  openStore,
  readSetting,
  subscribe,
  useReadOnlySetting,
  useSetting,
  writeSetting,
} from "..";
import { installFakeHost, settleFakeHost } from "./fake-host";

let errors: ReturnType<typeof vi.spyOn>;
let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
  warnings = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await settleFakeHost(flushStore);
  vi.restoreAllMocks();
});

describe("reading a stored text", () => {
  test.each([
    ["the JSON text of an empty string", '""', "", ""],
    ["a text of zero length (absent)", "", "fallback", null],
    ["the text undefined", "undefined", undefined, undefined],
    ["a number", "0.5", 0.5, 0.5],
    ["null", "null", null, null],
    ["text that is not JSON", "{nope", "fallback", null],
  ])("%s", async (_, text, readWrite, readOnly) => {
    installFakeHost({ system_prompt: text });
    await openStore();
    expect(readSetting("system_prompt", "fallback")).toStrictEqual(readWrite);
    expect(readSetting("system_prompt")).toStrictEqual(readOnly);
  });

  test("a key never written reads as the default or null", async () => {
    installFakeHost();
    await openStore();
    expect(readSetting("temperature", 1)).toBe(1);
    expect(readSetting("temperature")).toBeNull();
  });

  test("unparseable text logs one line per read", async () => {
    installFakeHost({ stats: "{token: 1}", messages: "[1,," });
    await openStore();
    for (let read = 1; read <= 3; read++) {
      readSetting("stats", { token: 0, cost: 0 });
      expect(errors).toHaveBeenCalledTimes(read);
    }
    expect(readSetting("messages", [])).toStrictEqual([]);
    expect(errors).toHaveBeenCalledTimes(4);
    for (const [first] of errors.mock.calls)
      expect(first).toBe("Error parsing JSON:");
  });

  test("a store the host cannot read gives absent values with a warning, until written", async () => {
    const host = installFakeHost({ model: '"gpt-4"' });
    host.failing.set(
      "store.load",
      "store.load: database disk image is malformed",
    );
    await openStore();
    expect(readSetting("model", "d")).toBe("d");
    expect(warnings).toHaveBeenCalledWith(
      "Error reading localStorage key “model”:",
      "store.load: database disk image is malformed",
    );
    writeSetting("model", "gpt-4");
    expect(readSetting("model")).toBe("gpt-4");
  });
});

describe("writing and notifying", () => {
  test("every binding of the key holds the new value before the write returns", async () => {
    installFakeHost();
    await openStore();
    const seen: unknown[] = [];
    const others: unknown[] = [];
    subscribe("model", () => seen.push(readSetting("model")));
    subscribe("model", () => seen.push(readSetting("model", "x")));
    subscribe("temperature", () => others.push(readSetting("temperature")));
    expect(writeSetting("model", "gpt-4")).toBe(true);
    expect(seen).toEqual(["gpt-4", "gpt-4"]);
    // Writing the same value again notifies again; other keys hear nothing.
    writeSetting("model", "gpt-4");
    expect(seen).toHaveLength(4);
    expect(others).toEqual([]);
  });

  test("a value that cannot be serialised is not stored, is logged and notifies nobody", async () => {
    installFakeHost({ stats: '{"token":1,"cost":2}' });
    await openStore();
    const heard = vi.fn();
    subscribe("stats", heard);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeSetting("stats", cyclic)).toBe(false);
    expect(readSetting("stats")).toEqual({ token: 1, cost: 2 });
    expect(heard).not.toHaveBeenCalled();
    expect(warnings.mock.calls[0]?.[0]).toBe(
      "Error setting localStorage key “stats”:",
    );
  });

  test("a storage event without a key makes every binding read again; with a key, only its own", async () => {
    installFakeHost();
    await openStore();
    const heard: string[] = [];
    subscribe("model", () => heard.push("model"));
    subscribe("stats", () => heard.push("stats"));
    window.dispatchEvent(new StorageEvent("storage", { key: null }));
    expect(heard.sort()).toEqual(["model", "stats"]);
    window.dispatchEvent(new StorageEvent("storage", { key: "stats" }));
    expect(heard).toEqual(["model", "stats", "stats"]);
  });

  test("hooks follow writes made anywhere, and the setter writes through", async () => {
    installFakeHost({ useShiftKey: "true" });
    await openStore();
    let setModel: (value: string) => void = () => undefined;
    function View() {
      const [model, set] = useSetting("model", "gpt-3.5-turbo-1106");
      const shift = useReadOnlySetting<boolean>("useShiftKey");
      const token = useReadOnlySetting<string>("_token");
      setModel = set;
      return (
        <p>
          {model}|{String(shift)}|{String(token)}
        </p>
      );
    }
    const root = document.createElement("div");
    act(() => render(<View />, root));
    expect(root.textContent).toBe("gpt-3.5-turbo-1106|true|null");
    act(() => {
      writeSetting("useShiftKey", false);
      writeSetting("_token", "sk-new");
    });
    expect(root.textContent).toBe("gpt-3.5-turbo-1106|false|sk-new");
    act(() => setModel("gpt-4"));
    expect(root.textContent).toBe("gpt-4|false|sk-new");
    expect(readSetting("model")).toBe("gpt-4");
    act(() => render(null, root));
    await flushStore();
  });
});
