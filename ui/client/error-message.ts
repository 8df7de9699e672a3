// Composition of the text a `ServiceError` carries: the text the user finally reads.

import { CLIENT_MESSAGES } from "./limits";

/** True for the values the service's JSON uses to mean "nothing here". */
export function isBlank(value: unknown): boolean {
  return (
    value === undefined ||
    value === null ||
    value === false ||
    value === 0 ||
    value === ""
  );
}

/** What a failed response or an in-stream error gives to the message. */
export interface ErrorMessageParts {
  status?: number;
  /** The service's error object; absent is `undefined`. */
  error?: unknown;
  /** Raw text used when there is no error object to speak of. */
  fallback?: string;
}

/** Builds the message: status and detail, status alone with "(no body)", or the detail alone. */
export function composeErrorMessage({
  status,
  error,
  fallback,
}: ErrorMessageParts): string {
  const detail = errorDetail(error, fallback);
  if (status !== undefined) {
    return detail
      ? `${status} ${detail}`
      : `${status}${CLIENT_MESSAGES.noBodySuffix}`;
  }
  return detail || CLIENT_MESSAGES.noStatusOrBody;
}

function errorDetail(
  error: unknown,
  fallback: string | undefined,
): string | undefined {
  const message =
    typeof error === "object" && error !== null
      ? messageMember(error)
      : undefined;
  if (!isBlank(message))
    return typeof message === "string" ? message : JSON.stringify(message);
  if (!isBlank(error)) return JSON.stringify(error);
  return fallback;
}

function messageMember(error: object): unknown {
  return Object.hasOwn(error, "message")
    ? (error as { message: unknown }).message
    : undefined;
}

/** The inputs for a failed response's body text: its `error` member when it parses to a
 * non-blank value, otherwise the raw text as fallback. */
export function partsFromBody(
  status: number,
  bodyText: string,
): ErrorMessageParts {
  let parsed: unknown;
  try {
    parsed = JSON.parse(bodyText);
  } catch {
    return { status, fallback: bodyText };
  }
  if (isBlank(parsed)) return { status, fallback: bodyText };
  const error =
    typeof parsed === "object" &&
    parsed !== null &&
    Object.hasOwn(parsed, "error")
      ? (parsed as { error: unknown }).error
      : undefined;
  return { status, error };
}
