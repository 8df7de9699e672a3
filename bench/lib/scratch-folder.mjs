// A benchmark's scratch folder, removed when the benchmark's process ends.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

/** Makes a fresh folder under the system's temporary folder, named from `prefix`. */
export function scratchFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on("exit", () => {
    try {
      fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
    } catch (error) {
      // A browser still ending may write its caches into the folder as it goes; what it
      // leaves lies in the temporary folder, and the figures are printed already.
      console.error(`could not remove ${folder}: ${error.message}`);
    }
  });
  return folder;
}
