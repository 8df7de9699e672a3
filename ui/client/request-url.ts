// Request URLs: a textual join of base URL and path, then the URL parser's normal form.

import { CHAT_COMPLETIONS_PATH, DEFAULT_BASE_URL } from "./limits";

/** Joins base URL (the OpenAI API when null, absent or empty) and `path` with exactly one slash
 * between them and serialises the result as an absolute URL; throws the URL parser's error
 * when the join is not one. */
export function apiURL(
  baseURL: string | null | undefined,
  path: string,
): string {
  const base = baseURL || DEFAULT_BASE_URL;
  const joined = base.endsWith("/") ? base + path.slice(1) : base + path;
  return new URL(joined).href;
}

/** The URL every chat request is posted to. */
export function chatCompletionsURL(baseURL: string | null | undefined): string {
  return apiURL(baseURL, CHAT_COMPLETIONS_PATH);
}
