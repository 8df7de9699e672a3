// Debian's Chromium as the view tests and the benchmarks start it: headless, with nothing of
// its own running beside the page (no background networking, updates or sync).
export const CHROMIUM = "/usr/bin/chromium";

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
