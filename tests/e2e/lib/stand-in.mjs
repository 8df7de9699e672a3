// Stand-in programs put first on the program's PATH, so a test can see what the program
// launched and with which arguments without anything real being opened.
import {
  chmod,
  mkdtemp,
  readFile,
  readdir,
  rm,
  writeFile,
} from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

/**
 * Creates a directory holding an executable `name` that records the arguments of every
 * launch; returns the directory (to put on PATH), a reader of the launches so far (each an
 * array of arguments) and a cleanup function.
 */
export async function recordingStandIn(name) {
  const directory = await mkdtemp(path.join(tmpdir(), "quillet-stand-in-"));
  const launches = path.join(directory, "launches");
  // NUL-separated, so arguments with spaces or line breaks come back exactly.
  await writeFile(
    path.join(directory, name),
    `#!/bin/sh\nmkdir -p "${launches}"\nprintf '%s\\0' "$@" > "${launches}/.$$"\nmv "${launches}/.$$" "${launches}/$$"\n`,
  );
  await chmod(path.join(directory, name), 0o755);
  return {
    directory,
    async launches() {
      const names = await readdir(launches).catch(() => []);
      const recorded = [];
      for (const file of names.filter((entry) => !entry.startsWith("."))) {
        const text = await readFile(path.join(launches, file), "utf8");
        recorded.push(text.split("\0").slice(0, -1));
      }
      return recorded;
    },
    remove: () => rm(directory, { recursive: true, force: true }),
  };
}
