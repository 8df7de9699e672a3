import { afterEach, beforeEach, describe, expect, test } from "vitest";

import type { HostBridge } from "./bridge";
import { writeClipboard } from "./clipboard";
import { saveConversationFile } from "./conversation-file";
import {
  isCredentialStoreFailing,
  onCredentialStoreChange,
  readCredential,
  writeCredential,
} from "./credentials";
import { ask, tell } from "./dialog";
import { openLink } from "./link";
import { restartApp } from "./process";
import { maximizeWindow, startDragging } from "./window";

// The calls as the host receives them: name and arguments, exactly.
let calls: [string, unknown][];

beforeEach(() => {
  calls = [];
  const bridge: Partial<HostBridge> = {
    invoke: (name, args) => {
      // Through JSON, as the real bridge sends them: undefined values vanish.
      calls.push([name, JSON.parse(JSON.stringify(args ?? {}))]);
      return Promise.resolve(null);
    },
    metadata: {
      currentWindow: { label: "main" },
      windows: [{ label: "main" }],
    },
  };
  Object.assign(globalThis, { window: { __QUILLET__: bridge } });
});

afterEach(() => {
  Reflect.deleteProperty(globalThis, "window");
});

describe("host command wrappers", () => {
  test.each([
    [
      "ask with no options",
      () => ask("Install?"),
      "dialog.ask",
      { message: "Install?", okButtonLabel: "Yes", cancelButtonLabel: "No" },
    ],
    [
      "ask with every option",
      () =>
        ask("m", {
          title: "T",
          kind: "warning",
          okLabel: "Go",
          cancelLabel: "Stop",
        }),
      "dialog.ask",
      {
        message: "m",
        title: "T",
        type_: "warning",
        okButtonLabel: "Go",
        cancelButtonLabel: "Stop",
      },
    ],
    [
      "openLink",
      () => openLink("https://example.org"),
      "link.open",
      { path: "https://example.org" },
    ],
    ["restartApp", () => restartApp(), "app.restart", {}],
    [
      "readCredential",
      () => readCredential("_token"),
      "credentials.get",
      { key: "_token" },
    ],
    [
      "writeCredential",
      () => writeCredential("_token", "sk-1"),
      "credentials.set",
      { key: "_token", value: "sk-1" },
    ],
    [
      "maximizeWindow",
      () => maximizeWindow(),
      "window.maximize",
      { label: "main" },
    ],
    ["startDragging", () => startDragging(), "window.startDrag", {}],
    [
      "tell: one button, no cancel label",
      () => tell("Disk full", { title: "Not saved", kind: "error" }),
      "dialog.ask",
      {
        message: "Disk full",
        title: "Not saved",
        type_: "error",
        okButtonLabel: "OK",
      },
    ],
    [
      "writeClipboard",
      () => writeClipboard("# a\n"),
      "clipboard.write",
      { text: "# a\n" },
    ],
    [
      "saveConversationFile",
      () => saveConversationFile("Quillet conversation 2026-12-15.md", "# Q\n"),
      "conversation.export",
      {
        suggestedName: "Quillet conversation 2026-12-15.md",
        contents: "# Q\n",
      },
    ],
  ])("%s", async (_, call, name, args) => {
    await call();
    expect(calls).toEqual([[name, args]]);
  });
});

describe("whether the credential store keeps the key", () => {
  test("follows the latest answer of a read or write; a call still waiting changes nothing", async () => {
    const answers: Record<string, () => Promise<unknown>> = {
      "credentials.get": () =>
        Promise.reject("cannot read the credential store (Secret Service)"),
      "credentials.set": () => Promise.resolve(null),
    };
    let waiting: (() => void) | undefined;
    const bridge: Partial<HostBridge> = {
      invoke: (name) => answers[name]!(),
    };
    Object.assign(globalThis, { window: { __QUILLET__: bridge } });
    let changes = 0;
    const stop = onCredentialStoreChange(() => (changes += 1));

    await expect(readCredential("_token")).rejects.toMatch(/cannot read/);
    expect([isCredentialStoreFailing(), changes]).toEqual([true, 1]);
    answers["credentials.set"] = () =>
      new Promise((resolve) => (waiting = () => resolve(null)));
    const write = writeCredential("_token", "sk-1");
    await Promise.resolve();
    expect(isCredentialStoreFailing()).toBe(true);
    waiting!();
    await write;
    await Promise.resolve();
    expect([isCredentialStoreFailing(), changes]).toEqual([false, 2]);
    stop();
  });
});
