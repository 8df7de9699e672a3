import { LATEST_TIME_MS } from "../../core/chat-message";
import { hostTimeLocale } from "../../host/bridge";

// Building a formatter is the dear part (a streaming answer's footer is drawn at every chunk),
// so one is kept per locale.
const timeFormats = new Map<string | undefined, Intl.DateTimeFormat>();

const kTimeOfDay: Intl.DateTimeFormatOptions = {
  hour: "2-digit",
  minute: "2-digit",
};

function timeFormatFor(locale: string | undefined): Intl.DateTimeFormat {
  try {
    return new Intl.DateTimeFormat(locale, kTimeOfDay);
  } catch {
    // A tag the engine cannot read: the engine's own locale is the nearest there is.
    return new Intl.DateTimeFormat(undefined, kTimeOfDay);
  }
}

/**
 * `created` (milliseconds since the epoch) as a local time of day, both parts two-digit, in
 * the conventions of `locale`: by default the user's time format as the host reports it. The
 * empty text for a value no date can hold (the formatter would throw).
 */
export function formatTimeOfDay(
  created: number,
  locale: string | undefined = hostTimeLocale(),
): string {
  if (!Number.isFinite(created) || Math.abs(created) > LATEST_TIME_MS)
    return "";
  let format = timeFormats.get(locale);
  if (format === undefined) {
    format = timeFormatFor(locale);
    timeFormats.set(locale, format);
  }
  return format.format(created);
}

/** A slider value in hundredths as its shortest decimal text: 1, 0.5, 1.25. */
export function formatHundredths(value: number): string {
  return String(Math.round(value * 100) / 100);
}
