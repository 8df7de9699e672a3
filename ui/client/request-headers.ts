// The headers of one attempt and the rule that merges them.

import { clientDescriptionHeaders } from "./client-description";
import { CLIENT_LIBRARY, CLIENT_MESSAGES } from "./limits";

/** One layer of headers: a text sets the header, null removes it, absent leaves it alone. */
export type HeaderLayer = Readonly<Record<string, string | null | undefined>>;

/** Merges layers in order, later ones replacing earlier ones; names compared and written in
 * lower case. */
export function mergeHeaders(
  layers: readonly HeaderLayer[],
): Record<string, string> {
  const merged = new Map<string, string>();
  for (const layer of layers) {
    for (const [name, value] of Object.entries(layer)) {
      if (value === undefined) continue;
      const key = name.toLowerCase();
      if (value === null) merged.delete(key);
      else merged.set(key, value);
    }
  }
  return Object.fromEntries(merged);
}

/** What one attempt's headers depend on. */
export interface HeaderInputs {
  bodyByteLength: number;
  apiKey: string;
  organization: string | null | undefined;
}

/** The headers of every attempt. In the web view `content-length` and `user-agent` are the
 * platform's to set: it drops ours and sends the body's length and its own browser product token
 * instead. The host transport and Node send them as given. */
export function attemptHeaders({
  bodyByteLength,
  apiKey,
  organization,
}: HeaderInputs): Record<string, string> {
  return mergeHeaders([
    {
      "Content-Length": String(bodyByteLength),
      Accept: "application/json",
      "Content-Type": "application/json",
      "User-Agent": `${CLIENT_LIBRARY.name}/JS ${CLIENT_LIBRARY.version}`,
    },
    clientDescriptionHeaders(),
    { Authorization: `Bearer ${apiKey}`, "OpenAI-Organization": organization },
  ]);
}

/** The whitespace fetch trims from both ends of a header value before sending it. */
const HTTP_WHITESPACE_AT_ENDS = /^[\t\n\r ]+|[\t\n\r ]+$/g;

/** What a trimmed header value may hold: no NUL, CR or LF, and only characters that stand for
 * one byte (a typographic quote does not). */
const SENDABLE_HEADER_VALUE = /^[^\0\r\n\u0100-\uffff]*$/;

/** The settings that travel as header values, as the settings dialog names them. */
const HEADER_SETTINGS = [
  ["apiKey", "API Key"],
  ["organization", "Organization"],
] as const;

/** The message for the first setting that cannot go out in its header, or undefined when both
 * can. The message names the setting and never shows its value. */
export function unsendableSetting(settings: {
  apiKey: string;
  organization?: string | null;
}): string | undefined {
  for (const [key, label] of HEADER_SETTINGS) {
    const value = settings[key];
    const trimmed = value?.replace(HTTP_WHITESPACE_AT_ENDS, "");
    if (trimmed !== undefined && !SENDABLE_HEADER_VALUE.test(trimmed))
      return CLIENT_MESSAGES.unsendableSetting(label);
  }
  return undefined;
}
