// The desktop's clipboard as another program sees it (see clipboard.py).
import { execFile, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const helper = fileURLToPath(new URL("./clipboard.py", import.meta.url));

/** The clipboard's text, read from its owner as a paste would; "" when it holds none. */
export async function clipboardText() {
  const { stdout } = await run("/usr/bin/python3", [helper], {
    maxBuffer: 64 << 20,
  });
  return stdout;
}

/** How long the helper may take to put a text on the clipboard. */
const OWN_DEADLINE_MS = 30_000;

/**
 * Puts `piece` repeated `count` times on the clipboard from another program, which serves it
 * until `stop` is called.
 */
export async function ownClipboard(piece, count) {
  const owner = spawn(
    "/usr/bin/python3",
    [helper, "--own", piece, String(count)],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(
        () =>
          reject(
            new Error("the clipboard helper did not hold the text within 30 s"),
          ),
        OWN_DEADLINE_MS,
      );
      owner.stdout.once("data", () => {
        clearTimeout(timer);
        resolve();
      });
      owner.once("exit", (code) => {
        clearTimeout(timer);
        reject(
          new Error(
            `the clipboard helper ended (${code}) before it held the text`,
          ),
        );
      });
    });
  } catch (error) {
    owner.kill();
    throw error;
  }
  return { stop: () => owner.kill() };
}
