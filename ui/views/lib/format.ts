/** `created` (milliseconds since the epoch) as a local time of day, both parts two-digit. */
export function formatTimeOfDay(created: number, locale?: string): string {
  return new Date(created).toLocaleTimeString(locale, {
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** A slider value in hundredths as its shortest decimal text: 1, 0.5, 1.25. */
export function formatHundredths(value: number): string {
  return String(Math.round(value * 100) / 100);
}
