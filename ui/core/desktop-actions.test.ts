import { afterEach, beforeEach, expect, test } from "vitest";

import type { HostBridge } from "../host/bridge";
import { copyText, exportConversation } from "./desktop-actions";

// Each call as the host sees it; `answer` decides how the host replies to each command.
let calls: [string, Record<string, unknown>][];
let answer: (name: string) => Promise<unknown>;

beforeEach(() => {
  calls = [];
  answer = () => Promise.resolve(null);
  const bridge: Partial<HostBridge> = {
    invoke: (name, args = {}) => {
      calls.push([name, args]);
      return answer(name);
    },
  };
  Object.assign(globalThis, { window: { __QUILLET__: bridge } });
});

afterEach(() => {
  Reflect.deleteProperty(globalThis, "window");
});

test("a refused copy is told in an error dialog and reported as not copied", async () => {
  answer = (name) =>
    name === "clipboard.write"
      ? Promise.reject("the text is too large for the clipboard")
      : Promise.resolve(true);
  expect(await copyText("x")).toBe(false);
  expect(calls[1]).toEqual([
    "dialog.ask",
    {
      message: "the text is too large for the clipboard",
      title: "Nothing was copied",
      type_: "error",
      okButtonLabel: "OK",
    },
  ]);
});

test("a second export while the save dialog is open is ignored; a failed write is told", async () => {
  let finish!: (reason: string) => void;
  answer = (name) =>
    name === "conversation.export"
      ? new Promise((_, reject) => (finish = reject))
      : Promise.resolve(true);
  const first = exportConversation([], Date.UTC(2026, 11, 15, 12));
  await exportConversation([]);
  expect(calls.map(([name]) => name)).toEqual(["conversation.export"]);
  expect(calls[0][1].suggestedName).toMatch(
    /^Quillet conversation 2026-12-1\d\.md$/,
  );

  finish("cannot write in the folder “/sys”: Permission denied");
  await first;
  expect(calls[1]).toEqual([
    "dialog.ask",
    {
      message: "cannot write in the folder “/sys”: Permission denied",
      title: "The conversation was not exported",
      type_: "error",
      okButtonLabel: "OK",
    },
  ]);
  // Once finished, the next export asks again.
  answer = () => Promise.resolve({ saved: false });
  await exportConversation([]);
  expect(calls.at(-1)?.[0]).toBe("conversation.export");
});
