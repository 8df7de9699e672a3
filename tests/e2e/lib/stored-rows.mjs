// The conversation and totals as the settings database on disk holds them, read with the
// sqlite3 tool beside the running program (or after it ended), and the checks made on them.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { setTimeout as delay } from "node:timers/promises";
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
  const { rows, stats } = await storedRowTexts(dataDirectory, { namespaceOf });
  return {
    entries: rows.map((row) => JSON.parse(row)),
    stats: stats === null ? null : JSON.parse(stats),
  };
}

/** The stored rows' texts, oldest first, and the totals' text (null when never written). */
export async function storedRowTexts(dataDirectory, { namespaceOf } = {}) {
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
  return { rows: rows.map(({ entry }) => entry), stats: stats?.value ?? null };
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

/** A text as an SQL string literal. */
function sqlText(text) {
  return `'${text.replaceAll("'", "''")}'`;
}

/**
 * Writes a settings database as the program keeps it (WAL journal, the conversation one row
 * per entry) under `dataDirectory`: `rows` are the rows' texts, `values` the other value texts.
 */
export async function writeStoredValues(dataDirectory, { rows, values = {} }) {
  const file = databaseIn(dataDirectory);
  await mkdir(path.dirname(file), { recursive: true, mode: 0o700 });
  const statements = [
    "PRAGMA journal_mode=WAL;",
    "CREATE TABLE value_texts (key TEXT PRIMARY KEY NOT NULL, value TEXT CHECK (value IS NOT NULL OR key = 'messages'));",
    "CREATE TABLE message_rows (position INTEGER PRIMARY KEY, entry TEXT NOT NULL);",
    "PRAGMA user_version=1;",
    "INSERT INTO value_texts VALUES ('messages', NULL);",
    ...Object.entries(values).map(
      ([key, value]) =>
        `INSERT INTO value_texts VALUES (${sqlText(key)}, ${sqlText(value)});`,
    ),
    ...rows.map(
      (row, position) =>
        `INSERT INTO message_rows VALUES (${position}, ${sqlText(row)});`,
    ),
  ];
  const writer = spawn("sqlite3", ["-bail", file], {
    stdio: ["pipe", "ignore", "inherit"],
  });
  const ended = new Promise((resolve) => writer.once("exit", resolve));
  writer.stdin.end(statements.join("\n"));
  const code = await ended;
  if (code !== 0) throw new Error(`sqlite3 could not write ${file} (${code})`);
}

/**
 * Holds the database under `dataDirectory` the way another program can: an exclusive lock that
 * keeps every other connection from even reading. Resolves once the lock is held, to the
 * function that releases it.
 */
export async function holdExclusiveLock(dataDirectory) {
  const holder = spawn("sqlite3", [databaseIn(dataDirectory)], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let output = "";
  const locked = new Promise((resolve, reject) => {
    holder.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("locked-now")) resolve();
    });
    holder.once("exit", (code) =>
      reject(new Error(`sqlite3 ended (${code}) before it held the lock`)),
    );
  });
  holder.stdin.write(
    "PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT 'locked-now';\n",
  );
  await Promise.race([
    locked,
    delay(10_000).then(() => {
      throw new Error("sqlite3 did not take the lock within 10 s");
    }),
  ]);
  return async () => {
    const ended = new Promise((resolve) => holder.once("exit", resolve));
    holder.stdin.end("COMMIT;\n");
    await ended;
  };
}

/**
 * Five stored entries and totals of 31 tokens, as a run before left them: what a start that
 * cannot read or write must keep. `damaged` turns the third row into text that is not JSON.
 */
export function earlierConversation({ damaged = false } = {}) {
  const rows = Array.from({ length: 5 }, (_, i) =>
    JSON.stringify({
      created: 1_700_000_000_000 + i,
      model: "gpt-3.5-turbo",
      role: i % 2 ? "assistant" : "user",
      content: `Earlier entry ${i}`,
      state: "done",
      tokenCount: i + 1,
    }),
  );
  if (damaged) rows[2] = rows[2].slice(0, 40);
  return { rows, values: { stats: '{"token":31,"cost":0.000031}' } };
}

/**
 * Waits until the database holds `earlier`'s rows followed by the finished send of `text`, and
 * totals grown by its counts (rows and totals are written apart); asserts it, with the
 * differences, once the wait is over. Returns the entries added after `earlier`'s.
 */
export async function storedEarlierAndSend(
  dataDirectory,
  earlier,
  text,
  { namespaceOf } = {},
) {
  const read = () => storedRowTexts(dataDirectory, { namespaceOf });
  const landed = await until(
    async () => {
      try {
        return assertEarlierKeptAndSendAdded(await read(), earlier, text);
      } catch {
        return false;
      }
    },
    { attempts: 160, every: 250 },
  ).catch(() => undefined);
  return landed ?? assertEarlierKeptAndSendAdded(await read(), earlier, text);
}

/**
 * Asserts that the stored rows begin with `earlier`'s rows byte for byte, followed by the send
 * of `text` (a user entry and its finished answer), and that the totals grew by their counts.
 */
function assertEarlierKeptAndSendAdded(stored, earlier, text) {
  assert.deepEqual(stored.rows.slice(0, earlier.rows.length), earlier.rows);
  const added = stored.rows
    .slice(earlier.rows.length)
    .map((row) => JSON.parse(row));
  const [user, answer] = added.slice(-2);
  assert.equal(user.content, text);
  assert.equal(answer.state, "done");
  assert.equal(
    JSON.parse(stored.stats).token,
    JSON.parse(earlier.values.stats).token +
      user.tokenCount +
      answer.tokenCount,
  );
  return added;
}
