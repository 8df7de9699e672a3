import { invoke } from "./bridge";

/** The settings keys whose values live in the system's credential store. */
export const credentialKeys = ["_token"] as const;
export type CredentialKey = (typeof credentialKeys)[number];

/** The text kept under `key`, or null when there is none; rejects when the store is unreadable. */
export function readCredential(key: CredentialKey): Promise<string | null> {
  return invoke<string | null>("credentials.get", { key });
}

/** Keeps `value` under `key`, replacing what was there; rejects when the store refuses. */
export function writeCredential(
  key: CredentialKey,
  value: string,
): Promise<null> {
  return invoke<null>("credentials.set", { key, value });
}
