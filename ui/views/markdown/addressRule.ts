/**
 * The safety half of the rule for link and image addresses. The other half, percent-encoding
 * every character outside the URL-safe set, is done by the Markdown-to-element step before an
 * address reaches this function (the fixture table shows both halves together).
 */

/** Schemes an address may carry and still be followed; compared without regard to case. */
const SAFE_SCHEMES: ReadonlySet<string> = new Set([
  "http",
  "https",
  "irc",
  "ircs",
  "mailto",
  "xmpp",
]);

/** Characters after which a ":" can no longer end a scheme: the address is then relative. */
const RELATIVE_MARKERS = ["/", "?", "#"] as const;

/**
 * Returns the address unchanged when it is relative or its scheme is a safe one, and the empty
 * text otherwise, so that script, data, file or tel addresses never become live.
 */
export function safeAddress(address: string): string {
  const colon = address.indexOf(":");
  if (colon === -1) return address;
  const relative = RELATIVE_MARKERS.some((marker) => {
    const at = address.indexOf(marker);
    return at !== -1 && at < colon;
  });
  if (relative) return address;
  return SAFE_SCHEMES.has(address.slice(0, colon).toLowerCase()) ? address : "";
}
