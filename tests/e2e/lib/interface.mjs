// Using the interface as a person does: clicks and right-clicks on the drawn elements and keys
// typed into whatever has the focus, as input events (WebDriver's, or the X server's where
// position matters), never by calling the interface's handlers; and reading back what is drawn.
import { setTimeout as delay } from "node:timers/promises";

import { until, untilSent } from "./conversation.mjs";
import { xdotool } from "./desktop.mjs";

/** WebDriver's names of the keys the tests press. */
export const Key = {
  enter: "\uE007",
  escape: "\uE00C",
  shift: "\uE008",
  backspace: "\uE003",
  control: "\uE009",
};

/** Waits until `selector` matches a drawn element. */
export function drawn(session, selector) {
  return until(() =>
    session.execute(
      `const found = document.querySelector(arguments[0]);
       return !!found && found.getClientRects().length > 0;`,
      [selector],
    ),
  );
}

/**
 * The point of the screen at (x, y) from the middle of the element `selector` matches, once
 * it is drawn. The element is brought into view first, as a person scrolls to what they want
 * to press.
 */
export async function pointOnScreen(session, selector, x = 0, y = 0) {
  await drawn(session, selector);
  const [window, middle] = await Promise.all([
    session.windowRect(),
    session.execute(
      `const element = document.querySelector(arguments[0]);
       element.scrollIntoView({ block: "center", behavior: "instant" });
       const box = element.getBoundingClientRect();
       return [box.x + box.width / 2, box.y + box.height / 2];`,
      [selector],
    ),
  ]);
  return [
    Math.round(window.x + middle[0] + x),
    Math.round(window.y + middle[1] + y),
  ];
}

/**
 * Presses and releases X pointer button `button` (1 primary, 3 secondary) over the element
 * `selector` matches, at (x, y) from its middle. Real X input, which reaches whatever lies on
 * top at that point, as a person's click does. (WebDriver's own pointer actions are no
 * substitute: after them WebKitWebDriver types every later character without Shift, "Ab:"
 * coming out "ab;".)
 */
async function pressOver(session, selector, button, x = 0, y = 0) {
  const [screenX, screenY] = await pointOnScreen(session, selector, x, y);
  await xdotool("mousemove", "--sync", screenX, screenY);
  await xdotool("click", button);
}

/** Clicks the middle of the element `selector` matches, once it is drawn. */
export function clickOn(session, selector) {
  return pressOver(session, selector, 1);
}

/**
 * Clicks into the field `selector` matches and waits until it has the focus: the X click and
 * WebDriver's keys travel separately, so keys typed at once could reach the field before it.
 */
export async function clickInto(session, selector) {
  await clickOn(session, selector);
  await until(() =>
    session.execute(
      "return document.activeElement === document.querySelector(arguments[0]);",
      [selector],
    ),
  );
}

/** Right-clicks the middle of the element `selector` matches. */
export function rightClickOn(session, selector) {
  return pressOver(session, selector, 3);
}

/** Clicks the element `selector` matches at (x, y) from its middle. */
export function clickAt(session, selector, x, y) {
  return pressOver(session, selector, 1, x, y);
}

/** Types `text` into whatever has the focus; `Key` values press those keys. */
export function typeKeys(session, text) {
  const keys = [...text].flatMap((value) => [
    { type: "keyDown", value },
    { type: "keyUp", value },
  ]);
  return session.performActions([
    { type: "key", id: "keyboard", actions: keys },
  ]);
}

/** Presses `key` while Shift is held. */
export function typeWithShift(session, key) {
  return session.performActions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: Key.shift },
        { type: "keyDown", value: key },
        { type: "keyUp", value: key },
        { type: "keyUp", value: Key.shift },
      ],
    },
  ]);
}

/** Clicks into the field `selector` matches, selects all it holds and types `text` over it. */
export async function retype(session, selector, text) {
  await clickInto(session, selector);
  await session.performActions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: Key.control },
        { type: "keyDown", value: "a" },
        { type: "keyUp", value: "a" },
        { type: "keyUp", value: Key.control },
        { type: "keyDown", value: Key.backspace },
        { type: "keyUp", value: Key.backspace },
      ],
    },
  ]);
  await typeKeys(session, text);
}

/** The composer's text area. */
export const composer = 'textarea[placeholder="Enter message here..."]';

/** Clicks into the composer, types `text` and presses Enter; resolves once the send shows. */
export async function sendTyped(session, text) {
  await clickInto(session, composer);
  await untilSent(session, () => typeKeys(session, text + Key.enter));
}

/** The text of the element `selector` matches, or null. */
export function textOf(session, selector) {
  return session.execute(
    "return document.querySelector(arguments[0])?.textContent ?? null;",
    [selector],
  );
}

/**
 * Every entry as drawn: role, state, the content box's text and the footer's count and cost
 * (null where the footer shows none).
 */
export function drawnEntries(session) {
  return session.execute(
    `return [...document.querySelectorAll("[data-created]")].map((entry) => ({
       role: entry.dataset.role,
       state: entry.dataset.state,
       text: entry.querySelector("[data-entry-text]").innerText.trimEnd(),
       count: entry.querySelector('[data-footer="token"]')?.textContent ?? null,
       cost: entry.querySelector('[data-footer="cost"]')?.textContent ?? null,
     }));`,
  );
}

/**
 * Waits until the last drawn entry is in a final state (done, length or error) and, unless it
 * failed, shows its count, which comes with the end of the stream; returns all.
 */
export function entriesOnceAnswered(session) {
  return until(async () => {
    const entries = await drawnEntries(session);
    const last = entries.at(-1);
    const ended =
      last?.state === "error" ||
      (["done", "length"].includes(last?.state) && last.count !== null);
    return ended && entries;
  });
}

/** The open context menus: the labels of each one's items. */
export function openContextMenus(session) {
  return session.execute(
    `return [...document.querySelectorAll('[data-context-menu][data-open="true"]')].map(
       (menu) => [...menu.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent));`,
  );
}

/** Right-clicks `target`, checks the menu offers `labels`, and chooses `choice`. */
export async function chooseFromContextMenu(session, target, labels, choice) {
  await rightClickOn(session, target);
  const menus = await until(async () => {
    const open = await openContextMenus(session);
    return open.length > 0 && open;
  });
  if (JSON.stringify(menus) !== JSON.stringify([labels]))
    throw new Error(
      `the menu of ${target} offers ${JSON.stringify(menus)}, not ${JSON.stringify([labels])}`,
    );
  const index = labels.indexOf(choice) + 1;
  await clickOn(
    session,
    `[data-context-menu][data-open="true"] [role="menuitem"]:nth-of-type(${index})`,
  );
  // Choosing closes the menu before its action runs.
  await until(async () => (await openContextMenus(session)).length === 0);
}

/** The totals in the status strip. */
export async function drawnTotals(session) {
  return {
    token: await textOf(session, '[data-total="token"]'),
    cost: await textOf(session, '[data-total="cost"]'),
  };
}

/** Lets a fade or a redraw finish before the next look. */
export const settle = () => delay(350);
