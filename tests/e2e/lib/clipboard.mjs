// The desktop's clipboard as another program sees it (see clipboard.py).
import { execFile } from "node:child_process";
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
