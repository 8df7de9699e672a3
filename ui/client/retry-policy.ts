// Which failed responses are tried again, and how long to wait before the next attempt.

import {
  FIRST_SERVER_ERROR_STATUS,
  RETRY_DELAY,
  RETRY_HEADERS,
  RETRYABLE_STATUSES,
} from "./limits";

const MS_PER_SECOND = 1000;
const LEADING_DECIMAL = /^[ \t]*([+-]?(?:\d+(?:\.\d*)?|\.\d+))/;

/** True when the service's `x-should-retry` verdict, or else the status, allows another try. */
export function mayRetry(status: number, headers: Headers): boolean {
  const verdict = headers.get(RETRY_HEADERS.verdict);
  if (verdict === "true") return true;
  if (verdict === "false") return false;
  return RETRYABLE_STATUSES.has(status) || status >= FIRST_SERVER_ERROR_STATUS;
}

/** The number a header text begins with (leading blanks allowed, the rest ignored), if any. */
export function leadingDecimal(text: string | null): number | undefined {
  if (text === null) return undefined;
  const match = LEADING_DECIMAL.exec(text);
  return match ? Number(match[1]) : undefined;
}

/** The wait the service asked for, in milliseconds; undefined when it asked for none. */
function requestedDelayMs(headers: Headers, now: number): number | undefined {
  let delay = leadingDecimal(headers.get(RETRY_HEADERS.delayMs));
  const retryAfter = headers.get(RETRY_HEADERS.delay);
  if ((delay === undefined || delay === 0) && retryAfter !== null) {
    const seconds = leadingDecimal(retryAfter);
    delay =
      seconds !== undefined
        ? seconds * MS_PER_SECOND
        : Date.parse(retryAfter) - now;
  }
  return delay;
}

/** The default wait after `retriesMade` retries: exponential, capped, shortened by up to a
 * quarter through `random` (uniform in [0, 1)). */
export function defaultDelayMs(retriesMade: number, random: number): number {
  const seconds = Math.min(
    RETRY_DELAY.initialSeconds * 2 ** retriesMade,
    RETRY_DELAY.maxSeconds,
  );
  return seconds * (1 - RETRY_DELAY.jitterShare * random) * MS_PER_SECOND;
}

/** What the wait before the next attempt depends on. */
export interface DelayInputs {
  retriesMade: number;
  /** The failed response's headers; absent after a transport failure. */
  headers?: Headers;
  now: number;
  random: () => number;
}

/** The wait before the next attempt: the service's request when it is within bounds, otherwise
 * the default. */
export function retryDelayMs({
  retriesMade,
  headers,
  now,
  random,
}: DelayInputs): number {
  const requested = headers && requestedDelayMs(headers, now);
  if (
    requested !== undefined &&
    requested > 0 &&
    requested < RETRY_DELAY.headerLimitMs
  ) {
    return requested;
  }
  return defaultDelayMs(retriesMade, random());
}
