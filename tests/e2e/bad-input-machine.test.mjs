// The machine lets the program down: the data folder's disk fills up, and the Secret Service is
// missing or locked. The program keeps drawing and answering, reports in its diagnostic log,
// keeps every stored message, and never writes the API key anywhere in the clear.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  appendFile,
  chmod,
  mkdir,
  mkdtemp,
  open,
  readdir,
  readFile,
  rm,
  writeFile,
} from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { answerEvents } from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  lastEntries,
  send,
  until,
  waitForComposer,
} from "./lib/conversation.mjs";
import { xdotool } from "./lib/desktop.mjs";
import {
  lockDefaultCollection,
  startKeyring,
  startPrivateBus,
} from "./lib/private-bus.mjs";
import { quilletBinary, startQuillet } from "./lib/quillet.mjs";
import {
  assertKept,
  earlierConversation,
  holdExclusiveLock,
  storedOnce,
  storedEarlierAndSend,
  writeStoredValues,
} from "./lib/stored-rows.mjs";
import {
  clickOn,
  pasteInto,
  recordedWarnings,
  recordWarnings,
  typeInto,
  typeKeys,
} from "./lib/user-input.mjs";

const MISSING_KEY = "You have to enter your OpenAI key in Setting dialog.";
const ESCAPE = "\uE00C";
const ENTER = "\uE007";

let server;
let scratch;

before(async () => {
  server = await createMockServer();
  scratch = await mkdtemp(path.join(tmpdir(), "quillet-bad-machine-"));
});
after(async () => {
  await server?.close();
  // The web view's helper processes may still be writing their caches for a moment.
  await rm(scratch, {
    recursive: true,
    force: true,
    maxRetries: 10,
    retryDelay: 200,
  });
});

/** Fresh user folders for one program run, so nothing of it outlives the test. */
async function userFolders(name) {
  const home = path.join(scratch, name);
  const folders = {
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
  };
  for (const folder of Object.values(folders))
    await mkdir(folder, { recursive: true });
  return { home, env: folders };
}

/** Enters the API key and the base URL in the settings dialog, as the user does. */
async function enterSettings(session, { apiKey, baseURL }) {
  await clickOn(session, '[aria-label="Settings"]');
  await until(() =>
    session.execute(
      "return !!document.querySelector('input[data-setting=\"_token\"]');",
    ),
  );
  await typeInto(session, 'input[data-setting="_token"]', apiKey);
  await typeInto(session, 'input[data-setting="openai_base_url"]', baseURL);
  await typeKeys(session, ESCAPE);
}

const COMPOSER = 'textarea[placeholder="Enter message here..."]';

/**
 * Sends `text` (pasted when `paste`, else typed) and waits until its answer has settled;
 * returns the answer as shown.
 */
async function sendAndSettle(session, text, { paste = false } = {}) {
  if (paste) {
    await pasteInto(session, COMPOSER, text);
    await typeKeys(session, ENTER);
  } else {
    await send(session, text);
  }
  return until(async () => {
    const { last } = await lastEntries(session, 2);
    return last[0]?.text === text && !["await", "chunk"].includes(last[1].state)
      ? last[1]
      : false;
  });
}

/** Every file under `folder` whose bytes contain `text`. */
async function filesHolding(folder, text) {
  const found = [];
  for (const entry of await readdir(folder, {
    recursive: true,
    withFileTypes: true,
  })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath, entry.name);
    const bytes = await readFile(file).catch(() => Buffer.alloc(0));
    if (bytes.includes(text)) found.push(file);
  }
  return found;
}

describe("a full disk under the data folder", () => {
  test("writes fail with a warning while the program goes on; once there is room they land, and nothing stored is lost", async () => {
    const { home, env } = await userFolders("full-disk");
    // A file system of the program's own, in a user and mount namespace (no privileges
    // needed), so that the test can fill it to the last byte and free it again.
    const wrapper = path.join(home, "quillet-on-small-disk");
    await writeFile(
      wrapper,
      `#!/bin/sh
exec unshare --user --map-root-user --mount sh -c '
  mkdir -p "$1" && mount -t tmpfs -o size=16m,mode=700 quillet-data "$1" && shift && exec "$@"
' sh "${env.XDG_DATA_HOME}/com.morvant.quillet" "${quilletBinary}" "$@"
`,
    );
    await chmod(wrapper, 0o755);
    const quillet = await startQuillet({ env, binary: wrapper });
    try {
      const { session, pid } = quillet;
      await waitForComposer(session);
      // The program's own view of its data folder, from outside its namespace.
      const inside = `/proc/${pid}/root${env.XDG_DATA_HOME}`;
      const mounts = await readFile(`/proc/${pid}/mounts`, "utf8");
      assert.match(mounts, /^quillet-data .* tmpfs /m);

      await enterSettings(session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      server.enqueue({ body: answerEvents("Stored while there was room.") });
      assert.equal(
        (await sendAndSettle(session, "Before the disk filled")).state,
        "done",
      );
      const earlier = await storedOnce(
        env.XDG_DATA_HOME,
        ({ entries }) =>
          entries.some(
            (entry) => entry.content === "Stored while there was room.",
          ),
        { namespaceOf: pid },
      );

      await recordWarnings(session);
      const filler = path.join(inside, "com.morvant.quillet", "filler");
      const handle = await open(filler, "w");
      try {
        const piece = Buffer.alloc(1 << 16, 1);
        for (;;) await handle.write(piece);
      } catch (error) {
        assert.equal(error.code, "ENOSPC");
      } finally {
        await handle.close();
      }

      // Too long to fit in what the database's files already hold.
      const long = "A message longer than the room left. ".repeat(6000);
      server.enqueue({ body: answerEvents("Answered all the same.") });
      const answer = await sendAndSettle(session, long, { paste: true });
      assert.deepEqual(
        [answer.state, answer.text],
        ["done", "Answered all the same."],
      );
      const warned = await until(async () => {
        const warnings = await recordedWarnings(session);
        return warnings.find((line) =>
          line.startsWith("Error setting localStorage key “messages”:"),
        );
      });
      assert.match(warned, /the disk is full/);
      // The composer still takes text while every write fails.
      server.enqueue({ body: answerEvents("Still answering.") });
      assert.equal(
        (await sendAndSettle(session, "Still there?")).state,
        "done",
      );

      await rm(filler);
      // Failed writes are tried again after a pause that grows up to 8 s.
      const stored = await storedOnce(
        env.XDG_DATA_HOME,
        ({ entries }) => entries.at(-1)?.content === "Still answering.",
        { namespaceOf: pid, attempts: 120, every: 250 },
      );
      assertKept(stored, earlier.entries);
      assert.deepEqual(
        stored.entries.slice(earlier.entries.length).map((e) => e.content),
        [long, "Answered all the same.", "Still there?", "Still answering."],
      );
    } finally {
      await quillet.stop();
    }
  });
});

/** The one line that says the stored conversation could not be read, or null. */
function storeNotice(session) {
  return session.execute(
    "return document.querySelector('[data-store-notice]')?.textContent ?? null;",
  );
}

/** The texts of every entry shown. */
function shownTexts(session) {
  return session.execute(
    "return [...document.querySelectorAll('[data-created] [data-entry-text]')].map((e) => e.textContent);",
  );
}

describe("a start on which the store cannot be read or written", () => {
  test("a full disk: what is stored is shown; a send made then lands after it once there is room, the totals added", async () => {
    const { home, env } = await userFolders("full-at-start");
    const earlier = earlierConversation();
    const prepared = path.join(home, "prepared");
    await writeStoredValues(prepared, earlier);
    // As the full-disk test above, with the earlier run's files on the small disk and every
    // byte of it taken before the program starts.
    const wrapper = path.join(home, "quillet-on-full-disk");
    await writeFile(
      wrapper,
      `#!/bin/sh
exec unshare --user --map-root-user --mount sh -c '
  mkdir -p "$1" && mount -t tmpfs -o size=4m,mode=700 quillet-data "$1" &&
  cp -a "$2/." "$1/" && { dd if=/dev/zero of="$1/filler" bs=64k 2>/dev/null || true; } &&
  shift 2 && exec "$@"
' sh "${env.XDG_DATA_HOME}/com.morvant.quillet" "${prepared}/com.morvant.quillet" "${quilletBinary}" "$@"
`,
    );
    await chmod(wrapper, 0o755);
    const quillet = await startQuillet({ env, binary: wrapper });
    try {
      const { session, pid } = quillet;
      await waitForComposer(session);
      const inside = `/proc/${pid}/root${env.XDG_DATA_HOME}/com.morvant.quillet`;
      await assert.rejects(
        appendFile(path.join(inside, "filler"), Buffer.alloc(1 << 16)),
        { code: "ENOSPC" },
      );
      await until(async () => (await shownTexts(session)).length === 5);
      assert.deepEqual(
        await shownTexts(session),
        earlier.rows.map((row) => JSON.parse(row).content),
      );
      assert.equal(await storeNotice(session), null);

      await enterSettings(session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      server.enqueue({ body: answerEvents("Answered on a full disk.") });
      assert.equal(
        (await sendAndSettle(session, "Sent on a full disk")).state,
        "done",
      );
      await rm(path.join(inside, "filler"));
      await storedEarlierAndSend(
        env.XDG_DATA_HOME,
        earlier,
        "Sent on a full disk",
        {
          namespaceOf: pid,
        },
      );
    } finally {
      await quillet.stop();
    }
  });

  test("a lock another program holds: one line says the conversation is kept; once the lock is gone it shows, and what was sent meanwhile follows it", async () => {
    const { env } = await userFolders("locked-store");
    const earlier = earlierConversation();
    await writeStoredValues(env.XDG_DATA_HOME, earlier);
    let release = await holdExclusiveLock(env.XDG_DATA_HOME);
    const quillet = await startQuillet({ env });
    try {
      const { session } = quillet;
      await waitForComposer(session);
      assert.match(
        await until(() => storeNotice(session)),
        /could not be read\. It is kept;/,
      );
      assert.equal((await shownTexts(session)).length, 1);

      await enterSettings(session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      server.enqueue({ body: answerEvents("Answered while locked.") });
      assert.equal(
        (await sendAndSettle(session, "Sent while locked")).state,
        "done",
      );
      await release();
      release = async () => {};

      // Read again on its own (every try waits 5 s for the lock): the notice goes, the
      // stored entries show, and the send follows them.
      await until(async () => (await storeNotice(session)) === null, {
        attempts: 160,
        every: 250,
      });
      // The list draws the newest entries first.
      const { last } = await lastEntries(session, 4);
      assert.deepEqual(
        last.map(({ text }) => text),
        [
          "Earlier entry 4",
          "Hello! How can I assist you?",
          "Sent while locked",
          "Answered while locked.",
        ],
      );
      const added = await storedEarlierAndSend(
        env.XDG_DATA_HOME,
        earlier,
        "Sent while locked",
      );
      assert.equal(
        added.length,
        3,
        "the greeting shown while locked, then the send",
      );
    } finally {
      await release();
      await quillet.stop();
    }
  });
});

describe("the Secret Service", () => {
  test("missing from the bus: the program starts, a send says the key is missing, and a key typed in the settings serves this run without landing on disk", async () => {
    const bus = await startPrivateBus({ activation: false });
    const { home, env } = await userFolders("no-keyring");
    const quillet = await startQuillet({ env: { ...env, ...bus.env } });
    try {
      const { session } = quillet;
      await waitForComposer(session);
      await recordWarnings(session);
      const before = server.requests.length;
      const first = await sendAndSettle(session, "Hi");
      assert.deepEqual([first.state, first.text], ["error", MISSING_KEY]);
      assert.ok(
        (await recordedWarnings(session)).some(
          (line) =>
            line.startsWith("Error reading localStorage key “_token”:") &&
            line.includes("cannot read the credential store (Secret Service)"),
        ),
      );

      const key = "sk-nowhere-in-the-clear-4f9a";
      await enterSettings(session, { apiKey: key, baseURL: server.baseURL });
      await until(async () =>
        (await recordedWarnings(session)).some(
          (line) =>
            line.startsWith("Error setting localStorage key “_token”:") &&
            line.includes("cannot write the credential store (Secret Service)"),
        ),
      );
      // The settings say so beside the key field, in one line, while it is so.
      await clickOn(session, '[aria-label="Settings"]');
      assert.equal(
        await until(() =>
          session.execute(
            "return document.querySelector('[data-key-not-kept]')?.textContent;",
          ),
        ),
        "No keyring: the key is kept only until Quillet closes.",
      );
      await typeKeys(session, ESCAPE);
      server.enqueue({ body: answerEvents("Answered with the typed key.") });
      assert.equal((await sendAndSettle(session, "Hi again")).state, "done");
      assert.equal(
        server.requests.at(-1).headers.authorization,
        `Bearer ${key}`,
      );
      assert.equal(server.requests.length, before + 1);

      await quillet.stop();
      assert.deepEqual(await filesHolding(home, key), []);
    } finally {
      await quillet.stop();
      await bus.stop();
    }
  });

  test("locked: the program draws while the unlock prompt waits, and takes the key once the user unlocks", async () => {
    const bus = await startPrivateBus({ activation: true });
    const { env } = await userFolders("locked-keyring");
    await startKeyring(bus, "e2e-locked");
    execFileSync(
      "secret-tool",
      [
        "store",
        "--label=Quillet _token",
        "xdg:schema",
        "com.morvant.quillet",
        "item",
        "_token",
      ],
      { input: "sk-behind-the-lock", env: { ...process.env, ...bus.env } },
    );
    await lockDefaultCollection(bus);
    const quillet = await startQuillet({ env: { ...env, ...bus.env } });
    try {
      const { session } = quillet;
      await waitForComposer(session);
      const prompt = await until(
        async () =>
          (
            await xdotool(
              "search",
              "--onlyvisible",
              "--name",
              "^Unlock Login Keyring$",
            ).catch(() => "")
          ).split("\n")[0],
      );

      await enterSettings(session, { apiKey: "", baseURL: server.baseURL });
      const locked = await sendAndSettle(session, "Hi");
      assert.deepEqual([locked.state, locked.text], ["error", MISSING_KEY]);

      await xdotool("windowactivate", "--sync", prompt);
      await xdotool("type", "e2e-locked");
      await xdotool("key", "Return");
      // The key arrives once the prompt is answered: the settings dialog shows it.
      await clickOn(session, '[aria-label="Settings"]');
      await until(() =>
        session.execute(
          "return document.querySelector('input[data-setting=\"_token\"]')?.value === 'sk-behind-the-lock';",
        ),
      );
      await typeKeys(session, ESCAPE);
      server.enqueue({ body: answerEvents("Unlocked.") });
      const answer = await sendAndSettle(session, "Hi, unlocked");
      assert.equal(answer.text, "Unlocked.");
      assert.equal(
        server.requests.at(-1).headers.authorization,
        "Bearer sk-behind-the-lock",
      );
    } finally {
      await quillet.stop();
      await bus.stop();
    }
  });
});
