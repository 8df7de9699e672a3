// Walking the focus with the Tab key, as a keyboard user does, and describing each stop.

/**
 * Describes what has the focus now: a name for messages, whether a person can see it (drawn,
 * inside the window, not transparent, hidden or inert) and whether it shows a focus mark.
 * A check box seen only through its label counts as its label; text fields mark the focus with
 * their caret.
 */
function describeFocus() {
  const focused = document.activeElement;
  if (!focused || focused === document.body) return null;
  const seen =
    focused.matches('input[type="checkbox"]') && focused.closest("label")
      ? focused.closest("label")
      : focused;
  const box = seen.getBoundingClientRect();
  let shown =
    box.width > 0 &&
    box.height > 0 &&
    box.left >= 0 &&
    box.top >= 0 &&
    box.right <= window.innerWidth &&
    box.bottom <= window.innerHeight &&
    focused.closest("[inert]") === null;
  for (let at = seen; at && shown; at = at.parentElement) {
    const style = getComputedStyle(at);
    shown = style.visibility !== "hidden" && Number(style.opacity) > 0;
  }
  const outlined = (element) => {
    const style = getComputedStyle(element);
    return style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
  };
  const typesText = focused.matches(
    'textarea, input:not([type="checkbox"]):not([type="range"])',
  );
  // A check box seen through its label must mark the focus on what is seen of it.
  const marked =
    typesText ||
    (seen === focused
      ? outlined(focused)
      : [seen, ...seen.querySelectorAll("*")].some(
          (part) => part !== focused && outlined(part),
        ));
  const name =
    focused.getAttribute("aria-label") ??
    focused.getAttribute("placeholder") ??
    (focused.textContent.trim() || focused.tagName.toLowerCase());
  const again = window.__firstStop === focused;
  window.__firstStop ??= focused;
  return { name, shown, marked, again };
}

/**
 * Presses Tab (or Shift+Tab) until the focus comes back to the first stop, at most `limit`
 * times; returns the stops in order, each as {name, shown, marked}.
 */
export async function walkTabOrder(page, { shift = false, limit = 40 } = {}) {
  const stops = [];
  await page.evaluate(() => delete window.__firstStop);
  for (let press = 0; press < limit; press++) {
    await page.keyboard.press(shift ? "Shift+Tab" : "Tab");
    const stop = await page.evaluate(describeFocus);
    if (stop === null) continue; // the focus left the document for a moment
    if (stop.again) return stops;
    const { name, shown, marked } = stop;
    stops.push({ name, shown, marked });
  }
  throw new Error(`the Tab order did not come round within ${limit} presses`);
}
