// The conversation and totals as the settings database on disk holds them, read with the
// sqlite3 tool beside the running program (or after it ended), and the checks made on them.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

import { until } from "./conversation.mjs";

const run = promisify(execFile);

/** The program's database under a data directory (XDG_DATA_HOME). */
export function databaseIn(dataDirectory) {
  return path.join(dataDirectory, "com.morvant.quillet", "store.sqlite3");
}

/**
 * Runs `sql` on `file`. With `namespaceOf`, inside the mount namespace of that process: SQLite
 * resolves symbolic links in a database's path, so /proc/<pid>/root/... would lead it back to
 * this namespace's file, not the program's.
 */
async function query(file, sql, namespaceOf) {
  const command = ["sqlite3", "-json", file, sql];
  if (namespaceOf !== undefined)
    command.unshift("nsenter", "-t", String(namespaceOf), "-U", "-m", "--");
  const { stdout } = await run(command[0], command.slice(1), {
    maxBuffer: 256 << 20,
  });
  return stdout.trim() === "" ? [] : JSON.parse(stdout);
}

/**
 * The stored entries, oldest first, and the stored totals (null when never written).
 * `namespaceOf`: the process whose mount namespace holds the data directory.
 */
export async function storedConversation(dataDirectory, { namespaceOf } = {}) {
  const file = databaseIn(dataDirectory);
  const rows = await query(
    file,
    "SELECT entry FROM message_rows ORDER BY position",
    namespaceOf,
  );
  const [stats] = await query(
    file,
    "SELECT value FROM value_texts WHERE key = 'stats'",
    namespaceOf,
  );
  return {
    entries: rows.map(({ entry }) => JSON.parse(entry)),
    stats: stats ? JSON.parse(stats.value) : null,
  };
}

/** The value text stored under `key`, or null when there is none. */
export async function storedValue(dataDirectory, key) {
  const [row] = await query(
    databaseIn(dataDirectory),
    `SELECT value FROM value_texts WHERE key = '${key.replaceAll("'", "''")}'`,
  );
  return row ? row.value : null;
}

/** Waits until the database holds a conversation that `check` accepts; returns it. */
export function storedOnce(
  dataDirectory,
  check,
  { namespaceOf, attempts = 100, every = 50 } = {},
) {
  return until(
    async () => {
      const stored = await storedConversation(dataDirectory, { namespaceOf });
      return check(stored) ? stored : false;
    },
    { attempts, every },
  );
}

/** Asserts that every entry of `earlier` is still stored, unchanged and in its place. */
export function assertKept(stored, earlier) {
  assert.deepEqual(stored.entries.slice(0, earlier.length), earlier);
}
