import { LATEST_TIME_MS } from "../../core/chat-message";

// Building a formatter is the dear part (a streaming answer's footer is drawn at every chunk),
// so one is kept per locale.
const timeFormats = new Map<string | undefined, Intl.DateTimeFormat>();

/**
 * `created` (milliseconds since the epoch) as a local time of day, both parts two-digit; the
 * empty text for a value no date can hold (the formatter would throw).
 */
export function formatTimeOfDay(created: number, locale?: string): string {
  if (!Number.isFinite(created) || Math.abs(created) > LATEST_TIME_MS)
    return "";
  let format = timeFormats.get(locale);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(locale, {
      hour: "2-digit",
      minute: "2-digit",
    });
    timeFormats.set(locale, format);
  }
  return format.format(created);
}

/** A slider value in hundredths as its shortest decimal text: 1, 0.5, 1.25. */
export function formatHundredths(value: number): string {
  return String(Math.round(value * 100) / 100);
}
