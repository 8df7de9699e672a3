import { describe, expect, it } from "vitest";

import type { HostChannel } from "../host/bridge";
import {
  runStartupUpdateFlow,
  type StartupFlowHost,
  type UpdatePrompt,
} from "./startup-flow";
import { startUpdateFlowOnce } from "./start";
import type { UpdateCheckResult } from "./updater";

const NO_UPDATE: UpdateCheckResult = {
  rid: null,
  available: false,
  currentVersion: "",
  version: "",
  date: null,
  body: null,
};

function offer(version: string): UpdateCheckResult {
  return {
    rid: 3,
    available: true,
    currentVersion: "1.1.3",
    version,
    date: "2024-03-01 9:05:00.0 +00:00:00",
    body: null,
  };
}

interface Script {
  check: () => Promise<UpdateCheckResult>;
  answer?: boolean;
  install?: () => Promise<null>;
}

// A host that records every command and answers from a script.
function fakeHost(script: Script) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const prompts: UpdatePrompt[] = [];
  const channels: HostChannel<unknown>[] = [];
  const host: StartupFlowHost = {
    invoke: async <T>(
      name: string,
      args: Record<string, unknown> = {},
    ): Promise<T> => {
      calls.push({ name, args });
      if (name === "update.check") return (await script.check()) as T;
      if (name === "update.downloadAndInstall") {
        return ((await script.install?.()) ?? null) as T;
      }
      return null as T;
    },
    createChannel: <T>(onmessage: (message: T) => void) => {
      const channel = { onmessage } as HostChannel<T>;
      channels.push(channel as HostChannel<unknown>);
      return channel;
    },
    ask: async (prompt) => {
      prompts.push(prompt);
      return script.answer ?? false;
    },
  };
  const names = () => calls.map((call) => call.name);
  return { host, calls, prompts, channels, names };
}

describe("start-up update flow", () => {
  it("stops quietly when there is no update", async () => {
    const fake = fakeHost({ check: async () => NO_UPDATE });
    expect(await runStartupUpdateFlow(fake.host)).toBe("no-update");
    expect(fake.names()).toEqual(["update.check"]);
    expect(fake.calls[0].args).toEqual({});
    expect(fake.prompts).toEqual([]);
  });

  it.each([
    ["1.2.0", "Ready to update to v1.2.0?"],
    ["1.2.0-beta.1", "Ready to update to v1.2.0-beta.1?"],
    ["1.1.3+1", "Ready to update to v1.1.3+1?"],
  ])("asks about %s with an info dialog", async (version, message) => {
    const fake = fakeHost({ check: async () => offer(version), answer: false });
    expect(await runStartupUpdateFlow(fake.host)).toBe("refused");
    expect(fake.prompts).toEqual([
      { message, type_: "info", okButtonLabel: "Yes", cancelButtonLabel: "No" },
    ]);
    expect(fake.names()).toEqual(["update.check"]);
  });

  it("installs on Yes and then restarts", async () => {
    const fake = fakeHost({ check: async () => offer("2.0.0"), answer: true });
    expect(await runStartupUpdateFlow(fake.host)).toBe("restarting");
    expect(fake.names()).toEqual([
      "update.check",
      "update.downloadAndInstall",
      "app.restart",
    ]);
    const install = fake.calls[1].args;
    expect(install.rid).toBe(3);
    expect(install.onEvent).toBe(fake.channels[0]);
    // Progress reaches the channel and is dropped there.
    expect(() =>
      fake.channels[0].onmessage({ event: "Finished" }),
    ).not.toThrow();
  });

  it("drops a failed check and a failed installation", async () => {
    const failedCheck = fakeHost({ check: () => Promise.reject("offline") });
    expect(await runStartupUpdateFlow(failedCheck.host)).toBe("failed");
    expect(failedCheck.prompts).toEqual([]);

    const failedInstall = fakeHost({
      check: async () => offer("2.0.0"),
      answer: true,
      install: () =>
        Promise.reject("`Download request failed with status: 404 Not Found`"),
    });
    expect(await runStartupUpdateFlow(failedInstall.host)).toBe("failed");
    expect(failedInstall.names()).toEqual([
      "update.check",
      "update.downloadAndInstall",
    ]);
  });

  it("starts once per run without waiting for the check", async () => {
    let release: (result: UpdateCheckResult) => void = () => {};
    const fake = fakeHost({
      check: () => new Promise((resolve) => (release = resolve)),
    });
    expect(startUpdateFlowOnce(fake.host)).toBeUndefined();
    startUpdateFlowOnce(fake.host);
    await Promise.resolve();
    expect(fake.names()).toEqual(["update.check"]);
    release(NO_UPDATE);
  });
});
