// The headers of one attempt and the rule that merges them.

import { clientDescriptionHeaders } from "./client-description";
import { CLIENT_LIBRARY } from "./limits";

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
