// Fresh XDG folders for one start of the program (or a floor) a benchmark measures, so that no
// start sees another's settings, store or caches, and none touches the user's own.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

/**
 * Makes data, cache and config folders under a new folder in `parent` named from `prefix`;
 * `cache` names a cache folder to use instead (a warm one, kept across starts).
 */
export function freshUserFolders(parent, prefix, { cache } = {}) {
  const home = fs.mkdtempSync(path.join(parent, `${prefix}-`));
  const folders = {
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: cache ?? path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  };
  for (const folder of Object.values(folders))
    fs.mkdirSync(folder, { recursive: true });
  return folders;
}

/** Writes a stored conversation into `folders` with `seeder` (bench/seed_conversation). */
export function seedConversation(seeder, folders, args) {
  const database = path.join(
    folders.XDG_DATA_HOME,
    "com.morvant.quillet/store.sqlite3",
  );
  const seeded = spawnSync(seeder, [database, ...args.map(String)], {
    encoding: "utf8",
  });
  if (seeded.status !== 0)
    throw new Error(`seeding the conversation failed: ${seeded.stderr}`);
}
