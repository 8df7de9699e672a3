// The program's API key as the session's Secret Service holds it, read and removed with
// secret-tool under the program's identifier.
import { execFile } from "node:child_process";
import { setTimeout as delay } from "node:timers/promises";
import { promisify } from "node:util";

const run = promisify(execFile);
const kKeyItem = ["xdg:schema", "com.morvant.quillet", "item", "_token"];

/** The API key as the keyring holds it, or null. */
export async function keyInKeyring() {
  try {
    const { stdout } = await run("secret-tool", ["lookup", ...kKeyItem]);
    return stdout;
  } catch {
    return null;
  }
}

/** Forgets the API key a test before may have left in the session's keyring. */
export async function forgetStoredKey() {
  await run("secret-tool", ["clear", ...kKeyItem]).catch(() => {});
}

/**
 * Waits (a few seconds at most) until the open settings dialog's key field shows what the
 * keyring holds: the program reads the key a moment after its first paint.
 */
export async function keyFieldFromKeyring(session) {
  const kept = (await keyInKeyring()) ?? "";
  for (let attempt = 0; attempt < 100; attempt++) {
    const shown = await session.execute(
      `return document.querySelector('[data-setting="_token"]')?.value;`,
    );
    if (shown === kept) return;
    await delay(100);
  }
  throw new Error("the key field never showed the keyring's key");
}
