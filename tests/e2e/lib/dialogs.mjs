// The program's native dialogs as the accessibility bus shows them (see dialogs.py).
import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { eventually } from "./desktop.mjs";

const run = promisify(execFile);
const helper = fileURLToPath(new URL("./dialogs.py", import.meta.url));
// Debian's interpreter, which has the GObject bindings to AT-SPI.
const python = "/usr/bin/python3";

/** The open dialogs of process `pid`: [{role, name, modal, texts, buttons}]. */
export async function openDialogs(pid) {
  const { stdout } = await run(python, [helper, String(pid), "list"]);
  return JSON.parse(stdout);
}

/** Waits until process `pid` shows `count` dialogs, and returns them. */
export function dialogsOnceThereAre(pid, count) {
  return eventually(`${count} open dialogs`, async () => {
    const dialogs = await openDialogs(pid);
    return dialogs.length === count && dialogs;
  });
}

/** Presses the button labelled `label` in dialog `index` of process `pid`. */
export async function pressDialogButton(pid, index, label) {
  await run(python, [helper, String(pid), "press", String(index), label]);
}

/** Types `filePath` into file chooser `index` of process `pid` and presses its Save button. */
export async function saveInFileChooser(pid, index, filePath) {
  await run(python, [helper, String(pid), "save", String(index), filePath]);
}
