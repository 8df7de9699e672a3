// The request URL: a textual join of base URL and path, then the URL parser's normal form.

import { CHAT_COMPLETIONS_PATH, DEFAULT_BASE_URL } from "./limits";

/** Joins base URL and path with exactly one slash between them and serialises the result as an
 * absolute URL; throws the URL parser's error when the join is not one. */
export function chatCompletionsURL(baseURL: string | null | undefined): string {
  const base = baseURL || DEFAULT_BASE_URL;
  const joined = base.endsWith("/")
    ? base + CHAT_COMPLETIONS_PATH.slice(1)
    : base + CHAT_COMPLETIONS_PATH;
  return new URL(joined).href;
}
