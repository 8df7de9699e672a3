// Pointer and keyboard input as WebDriver delivers it to the web view, and the document's
// diagnostic log, which the program writes to its console.

/** Presses the primary button on the element that `selector` finds. */
export async function clickOn(session, selector) {
  const element = await session.findElement(selector);
  await session.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: element, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}

/** Types `keys` (characters, or WebDriver key codes such as "\uE00C" for Escape). */
export function typeKeys(session, keys) {
  return session.performActions([
    {
      type: "key",
      id: "keyboard",
      actions: [...keys].flatMap((value) => [
        { type: "keyDown", value },
        { type: "keyUp", value },
      ]),
    },
  ]);
}

/** Replaces the text of the field that `selector` finds by typing `text` over it. */
export async function typeInto(session, selector, text) {
  await session.execute(
    "const field = document.querySelector(arguments[0]); field.focus(); field.select();",
    [selector],
  );
  await typeKeys(session, text);
}

/** From now on, keeps every warning the document logs (the log itself still gets them). */
export function recordWarnings(session) {
  return session.execute(
    `window.__warnings = [];
     const warn = console.warn.bind(console);
     console.warn = (...parts) => {
       window.__warnings.push(parts.map((part) => String(part)).join(" "));
       warn(...parts);
     };`,
  );
}

/** The warnings logged since `recordWarnings`. */
export function recordedWarnings(session) {
  return session.execute("return window.__warnings ?? [];");
}

/** Puts `text` into the field that `selector` finds as a paste would: all at once, one input event. */
export function pasteInto(session, selector, text) {
  return session.execute(
    `const field = document.querySelector(arguments[0]);
     field.focus({ preventScroll: true });
     field.value = arguments[1];
     field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));`,
    [selector, text],
  );
}
