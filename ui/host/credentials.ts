import { invoke } from "./bridge";

/** The settings keys whose values live in the system's credential store. */
export const credentialKeys = ["_token"] as const;
export type CredentialKey = (typeof credentialKeys)[number];

/**
 * Whether the credential store's latest answer was a failure: while it is, a key entered is
 * kept only in memory, until the program closes. A read or write still waiting (a keyring's
 * unlock prompt) changes nothing.
 */
let storeFailing = false;
const listeners = new Set<() => void>();

/** The text kept under `key`, or null when there is none; rejects when the store is unreadable. */
export function readCredential(key: CredentialKey): Promise<string | null> {
  return noted(invoke<string | null>("credentials.get", { key }));
}

/** Keeps `value` under `key`, replacing what was there; rejects when the store refuses. */
export function writeCredential(
  key: CredentialKey,
  value: string,
): Promise<null> {
  return noted(invoke<null>("credentials.set", { key, value }));
}

/** Whether the credential store failed its latest read or write, so the key outlives no run. */
export function isCredentialStoreFailing(): boolean {
  return storeFailing;
}

/** Calls `listener` whenever `isCredentialStoreFailing` changes; returns the function that stops it. */
export function onCredentialStoreChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function noted<T>(answer: Promise<T>): Promise<T> {
  answer.then(
    () => setFailing(false),
    () => setFailing(true),
  );
  return answer;
}

function setFailing(failing: boolean): void {
  if (storeFailing === failing) return;
  storeFailing = failing;
  for (const listener of [...listeners]) listener();
}
