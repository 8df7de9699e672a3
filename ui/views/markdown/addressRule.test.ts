import { expect, test } from "vitest";

import { safeAddress } from "./addressRule";

test.each([
  ["https://example.com/a?b#c", "https://example.com/a?b#c"],
  ["HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"],
  ["mailto:me@example.org", "mailto:me@example.org"],
  ["irc://h/c", "irc://h/c"],
  ["ircs://h/c", "ircs://h/c"],
  ["xmpp:a@b", "xmpp:a@b"],
  ["relative/path", "relative/path"],
  ["a/b:c", "a/b:c"],
  ["?q=a:b", "?q=a:b"],
  ["#frag:ment", "#frag:ment"],
  ["", ""],
  ["javascript:alert(1)", ""],
  ["JavaScript:alert(1)", ""],
  ["vbscript:msgbox", ""],
  ["data:text/html,x", ""],
  ["file:///etc/passwd", ""],
  ["tel:123", ""],
  ["java%09script:alert(1)", ""],
  [":no-scheme", ""],
  ["https:", "https:"],
])("%j becomes %j", (address, expected) => {
  expect(safeAddress(address)).toBe(expected);
});
