// A stand-in for the host's store and credential commands, installed as window.__QUILLET__:
// it keeps value texts and rows the way the host does and records every call.

import type { HostBridge } from "../../host/bridge";

export interface FakeHost {
  texts: Map<string, string>;
  /** The conversation's rows, or null when `messages` is kept as a plain text (or absent). */
  rows: string[] | null;
  credential: string | null;
  calls: { name: string; args: Record<string, unknown> }[];
  /** Commands that reject with this text while set. */
  failing: Map<string, string>;
  /** Commands that do not answer while listed, until the host is settled. */
  hanging: Set<string>;
  /** Refuses the calls left hanging. */
  releaseHanging: (() => void)[];
}

let installed: FakeHost | undefined;

/** Lets every write the last fake host refused through, and writes what the store still owes. */
export async function settleFakeHost(
  flush: () => Promise<void>,
): Promise<void> {
  installed?.failing.clear();
  installed?.hanging.clear();
  for (const release of installed?.releaseHanging.splice(0) ?? []) release();
  await flush();
}

/** Installs a fake host holding `texts` (and `credential`); returns it. */
export function installFakeHost(
  texts: Record<string, string> = {},
  credential: string | null = null,
): FakeHost {
  const host: FakeHost = {
    texts: new Map(Object.entries(texts)),
    rows: null,
    credential,
    calls: [],
    failing: new Map(),
    hanging: new Set(),
    releaseHanging: [],
  };
  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    "store.load": ({ rows }) => {
      const all: Record<string, string | string[]> = Object.fromEntries(
        host.texts,
      );
      if (host.rows !== null)
        all.messages =
          rows === "each" ? [...host.rows] : `[${host.rows.join(",")}]`;
      return all;
    },
    "store.set": ({ key, value }) => {
      if (key === "messages") host.rows = null;
      if (value === null) host.texts.delete(key as string);
      else host.texts.set(key as string, value as string);
      return null;
    },
    "store.splice": ({ start, deleteCount, entries }) => {
      if (host.rows === null) {
        const text = host.texts.get("messages");
        if (
          text !== undefined &&
          (start !== 0 || (deleteCount as number) < 2 ** 31 - 1)
        )
          throw "`messages` is stored as one text; send the whole list";
        host.rows = [];
        host.texts.delete("messages");
      }
      host.rows.splice(
        start as number,
        deleteCount as number,
        ...(entries as string[]),
      );
      return null;
    },
    "credentials.get": () => host.credential,
    "credentials.set": ({ value }) => {
      host.credential = value as string;
      return null;
    },
  };
  const bridge: Partial<HostBridge> = {
    invoke: async (name, args = {}) => {
      host.calls.push({ name, args: structuredClone(args) });
      if (host.hanging.has(name))
        return new Promise<never>((_, reject) =>
          host.releaseHanging.push(() => reject(`${name}: released`)),
        );
      const failure = host.failing.get(name);
      if (failure !== undefined) throw failure;
      const command = commands[name];
      if (command === undefined) throw `Command ${name} not allowed by ACL`;
      return command(args);
    },
  };
  window.__QUILLET__ = bridge as HostBridge;
  installed = host;
  return host;
}

/**
 * Holds the installed fake host's answer to the API key's next read back (as a keyring waiting
 * to be unlocked does); returns the way to answer it.
 */
export function holdCredentialRead(): (value: string | null) => void {
  let answer: ((value: string | null) => void) | undefined;
  const bridge = window.__QUILLET__!;
  const invoke = bridge.invoke;
  bridge.invoke = (name, args) =>
    name === "credentials.get"
      ? new Promise((resolve) => (answer = resolve))
      : invoke(name, args);
  return (value) => answer!(value);
}

/** The host's conversation as the document would load it. */
export function hostConversation(host: FakeHost): unknown {
  if (host.rows !== null) return JSON.parse(`[${host.rows.join(",")}]`);
  const text = host.texts.get("messages");
  return text === undefined ? undefined : text;
}
