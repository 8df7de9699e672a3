// The stored conversation in the real program: a kill while an answer streams, every way out
// right after a change, a second start on the same data, a large conversation across
// restarts, and a stored row that is not JSON.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  chmod,
  mkdtemp,
  readdir,
  readFile,
  rm,
  writeFile,
} from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { answerEvents } from "../../tools/mock-openai/chunks.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import {
  configure,
  lastEntries,
  reload,
  send,
  startOnData,
  until,
  waitForComposer,
  DELIVERY_MS,
  DURABLE_DELAY_MS,
  storedSummary,
  storeLargeConversation,
} from "./lib/conversation.mjs";
import { eventually, windowsOf, xdotool } from "./lib/desktop.mjs";
import {
  clickOn,
  drawn,
  Key,
  retype,
  rightClickOn,
  typeKeys,
} from "./lib/interface.mjs";
import {
  childProcesses,
  invokeInDocument,
  quilletBinary,
  startQuillet,
  waitForExit,
} from "./lib/quillet.mjs";
import { startPrivateBus } from "./lib/private-bus.mjs";
import {
  databaseIn,
  earlierConversation,
  storedConversation,
  storedEarlierAndSend,
  storedOnce,
  storedValue,
  writeStoredValues,
} from "./lib/stored-rows.mjs";

let server;
let dataDirectory;

before(async () => {
  server = await createMockServer();
  dataDirectory = await mkdtemp(path.join(tmpdir(), "quillet-durability-"));
});
after(async () => {
  await server?.close();
  await rm(dataDirectory, { recursive: true, force: true });
});

describe("a killed program", () => {
  test("restarts showing the answer as it stood at most 250 ms before the kill", async () => {
    let quillet = await startOnData(dataDirectory);
    try {
      await invokeInDocument(quillet.session, "store.set", {
        key: "messages",
        value: null,
      });
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      // Long enough (30 s) that a busy machine still kills it mid-stream.
      const words = Array.from({ length: 2000 }, (_, i) => `word${i}`).join(
        " ",
      );
      server.enqueue({ body: answerEvents(words), writeDelayMs: 15 });
      await send(quillet.session, "Tell me a long story");
      await until(async () => {
        const { last } = await lastEntries(quillet.session, 1);
        return last[0].text.length > 0;
      });
      // Note what the document shows while the answer streams, then kill it mid-stream.
      const seen = [];
      const started = Date.now();
      while (Date.now() - started < 2000) {
        const { last } = await lastEntries(quillet.session, 1);
        seen.push({ at: Date.now(), text: last[0].text });
      }
      const killedAt = Date.now();
      process.kill(quillet.pid, "SIGKILL");
      await quillet.stop().catch(() => {});

      quillet = await startOnData(dataDirectory);
      const { last } = await lastEntries(quillet.session, 1);
      assert.equal(last[0].state, "chunk");
      assert.ok(words.startsWith(last[0].text), "a prefix of the answer");
      const due = seen.filter(
        ({ at }) => at <= killedAt - DURABLE_DELAY_MS - DELIVERY_MS,
      );
      assert.ok(due.length > 0 && due.at(-1).text.length > 0);
      assert.ok(
        last[0].text.length >= due.at(-1).text.length,
        `restored ${last[0].text.length} characters, shown ${due.at(-1).text.length} ` +
          `${DURABLE_DELAY_MS + DELIVERY_MS} ms before the kill`,
      );
    } finally {
      await quillet.stop();
    }
  });
});

/** Five stored entries with their totals, as an earlier run would have left them. */
const kStoredEntries = [
  ["user", "First question"],
  ["assistant", "First answer"],
  ["user", "Second question"],
  ["assistant", "Second answer"],
  ["user", "Third question"],
].map(([role, content], index) => ({
  created: 1_700_000_000_000 + index * 1000,
  model: role === "user" ? "gpt-4" : "gpt-4-0613",
  role,
  content,
  state: "done",
  tokenCount: 5 + index,
  tokenCost: 0.0001,
}));
const kStoredStats = { token: 31, cost: 0.0005 };

/**
 * Starts the program (through a wrapper that notes its exit status) on `dataDirectory` holding
 * the five entries, drawn and ready; returns it with the program's own process id.
 */
async function startWithFiveEntries(dataDirectory, scratch) {
  const status = path.join(scratch, "status");
  const wrapper = path.join(scratch, "quillet-wrapper");
  await writeFile(
    wrapper,
    `#!/bin/sh\nrm -f "${status}"\n"${quilletBinary}" "$@"\necho $? > "${status}"\n`,
  );
  await chmod(wrapper, 0o755);
  const quillet = await startQuillet({
    binary: wrapper,
    env: { XDG_DATA_HOME: dataDirectory },
  });
  const { session } = quillet;
  await waitForComposer(session);
  for (const [name, args] of [
    [
      "store.splice",
      {
        key: "messages",
        start: 0,
        deleteCount: 2 ** 31 - 1,
        entries: kStoredEntries.map((entry) => JSON.stringify(entry)),
      },
    ],
    ["store.set", { key: "stats", value: JSON.stringify(kStoredStats) }],
    ["store.set", { key: "system_prompt", value: null }],
  ]) {
    const answer = await invokeInDocument(session, name, args);
    if ("error" in answer) throw new Error(answer.error);
  }
  await reload(session);
  const [program] = childProcesses(quillet.pid);
  const [window] = await windowsOf(program, "Quillet");
  // Focused now, so that a shortcut later is one key press away from the change.
  await xdotool("windowactivate", "--sync", window);
  return {
    ...quillet,
    program,
    window,
    exitStatus: () =>
      eventually("the program's exit status", () =>
        readFile(status, "utf8").catch(() => null),
      ),
  };
}

/** Right-clicks `target`, waits for its menu and chooses the item `label`, with the X pointer. */
async function chooseInMenu(session, target, label) {
  await rightClickOn(session, target);
  const index = await eventually(`the menu item "${label}"`, () =>
    session.execute(
      `const menu = document.querySelector('[data-context-menu][data-open="true"]');
       const items = menu ? [...menu.querySelectorAll('[role="menuitem"]')] : [];
       const index = items.findIndex((item) => item.textContent === arguments[0]);
       return index < 0 ? false : index + 1;`,
      [label],
    ),
  );
  await clickOn(
    session,
    `[data-context-menu][data-open="true"] [role="menuitem"]:nth-of-type(${index})`,
  );
}

/**
 * Waits, polling without pause, until `script` returns true in the document: the quit that
 * follows must come well inside the quarter second the writes may trail the change.
 */
async function shownSoon(session, script, what) {
  const deadline = Date.now() + 5000;
  while (!(await session.execute(script))) {
    if (Date.now() > deadline)
      throw new Error(`the window never showed ${what}`);
  }
}

const kTypedPrompt = "Answer like a pirate.";

// Each change, made in the interface; a script that is true once the window shows it; and what
// the database must hold afterwards.
const kChanges = {
  clearHistory: {
    make: (session) =>
      chooseInMenu(
        session,
        '[data-created]:nth-child(2) [data-footer="token"]',
        "Clear History",
      ),
    shown: "return document.querySelectorAll('[data-created]').length === 1;",
    check: ({ entries, stats }) => {
      assert.deepEqual(
        entries.map(({ content }) => content),
        ["Hello! How can I assist you?"],
      );
      assert.deepEqual(stats, kStoredStats);
    },
  },
  deleteBelow: {
    make: (session) =>
      chooseInMenu(
        session,
        "[data-created]:nth-child(2) [data-entry-text]",
        "Delete everything below",
      ),
    shown: "return document.querySelectorAll('[data-created]').length === 1;",
    check: ({ entries }) =>
      assert.deepEqual(entries, kStoredEntries.slice(0, 1)),
  },
  deleteOne: {
    make: (session) =>
      chooseInMenu(
        session,
        "[data-created]:nth-child(3) [data-entry-text]",
        "Delete the message",
      ),
    shown: "return document.querySelectorAll('[data-created]').length === 4;",
    check: ({ entries }) =>
      assert.deepEqual(entries, kStoredEntries.toSpliced(2, 1)),
  },
  systemPrompt: {
    async make(session) {
      await clickOn(session, "[data-open-settings]");
      await drawn(session, '[data-setting="system_prompt"]');
      await retype(session, '[data-setting="system_prompt"]', kTypedPrompt);
      await typeKeys(session, Key.escape);
    },
    shown: "return !document.querySelector('[data-modal]');",
    check: ({ systemPrompt, entries }) => {
      assert.equal(systemPrompt, JSON.stringify(kTypedPrompt));
      assert.deepEqual(entries, kStoredEntries);
    },
  },
};

describe("quitting right after a change", () => {
  let scratch;
  before(async () => {
    scratch = await mkdtemp(path.join(tmpdir(), "quillet-quit-"));
  });
  after(() => rm(scratch, { recursive: true, force: true }));

  // The writes trail the change by up to a quarter second; each way out keeps them all.
  const cases = [
    ["Ctrl+Q", "clearHistory", 40, (quillet) => xdotool("key", "ctrl+q")],
    ["Ctrl+Q", "systemPrompt", 0, (quillet) => xdotool("key", "ctrl+q")],
    ["Ctrl+W", "deleteOne", 20, (quillet) => xdotool("key", "ctrl+w")],
    [
      "the close button",
      "deleteBelow",
      0,
      (quillet) =>
        clickOn(quillet.session, 'header button[aria-label="Close"]'),
    ],
    // Openbox's close (Alt+F4) asks the window to close, as a title bar's close button does.
    [
      "the window manager's close",
      "systemPrompt",
      0,
      () => xdotool("key", "alt+F4"),
    ],
    [
      "SIGTERM",
      "clearHistory",
      0,
      (quillet) => process.kill(quillet.program, "SIGTERM"),
    ],
    [
      "SIGHUP",
      "deleteBelow",
      50,
      (quillet) => process.kill(quillet.program, "SIGHUP"),
    ],
  ];
  for (const [way, change, afterMs, quit] of cases) {
    test(`${way} ${afterMs} ms after ${change} keeps it, and the program ends with 0`, async () => {
      const run = await mkdtemp(path.join(scratch, "run-"));
      const dataDirectory = path.join(run, "data");
      const quillet = await startWithFiveEntries(dataDirectory, run);
      try {
        await kChanges[change].make(quillet.session);
        await shownSoon(quillet.session, kChanges[change].shown, change);
        await delay(afterMs);
        await quit(quillet);
        assert.equal((await quillet.exitStatus()).trim(), "0");
        kChanges[change].check({
          ...(await storedConversation(dataDirectory)),
          systemPrompt: await storedValue(dataDirectory, "system_prompt"),
        });
      } finally {
        await quillet.stop();
      }
    });
  }

  test("a document that does not answer keeps Ctrl+Q from quitting for at most a few seconds", async () => {
    const run = await mkdtemp(path.join(scratch, "run-"));
    const quillet = await startWithFiveEntries(path.join(run, "data"), run);
    try {
      // Busy for longer than the wait below: nothing the document holds can be handed over.
      await quillet.session.execute(
        "setTimeout(() => { const end = Date.now() + 8000; while (Date.now() < end); });",
      );
      await delay(200);
      await xdotool("key", "ctrl+q");
      assert.equal(
        await waitForExit(quillet.program, 50),
        true,
        "the program had not ended 5 s after Ctrl+Q",
      );
      assert.equal((await quillet.exitStatus()).trim(), "0");
    } finally {
      await quillet.stop();
    }
  });
});

/** Starts the program once more, as a person would from a launcher; its status and output. */
function startAgain(dataDirectory, env = {}) {
  return new Promise((resolve) => {
    execFile(
      quilletBinary,
      [],
      {
        env: { ...process.env, XDG_DATA_HOME: dataDirectory, ...env },
        timeout: 20_000,
      },
      (error, stdout, stderr) =>
        resolve({ status: error ? (error.code ?? error.signal) : 0, stderr }),
    );
  });
}

/** Every row and value the database holds, and the names of the files in its folder. */
async function everythingStored(dataDirectory) {
  return {
    ...(await storedConversation(dataDirectory)),
    systemPrompt: await storedValue(dataDirectory, "system_prompt"),
    // The web view keeps its own data beside the store; only the store's files count here.
    files: (await readdir(path.dirname(databaseIn(dataDirectory))))
      .filter((name) => name.startsWith("store"))
      .sort(),
  };
}

describe("a second start", () => {
  let scratch;
  let dataDirectory;
  let first;
  before(async () => {
    scratch = await mkdtemp(path.join(tmpdir(), "quillet-second-"));
    dataDirectory = path.join(scratch, "data");
    first = await startWithFiveEntries(dataDirectory, scratch);
  });
  after(async () => {
    await first?.stop();
    await rm(scratch, { recursive: true, force: true });
  });

  test("brings the running window forward and ends with 0, changing nothing stored", async () => {
    const stored = await everythingStored(dataDirectory);
    await xdotool("windowminimize", "--sync", first.window);
    await eventually(
      "the minimised window's document to be hidden",
      async () =>
        (await first.session.execute("return document.visibilityState;")) ===
        "hidden",
    );

    const second = await startAgain(dataDirectory);
    assert.equal(second.status, 0, second.stderr);
    await eventually(
      "the first window to be shown and active again",
      async () =>
        (await xdotool("getactivewindow")) === String(first.window) &&
        (await first.session.execute("return document.visibilityState;")) ===
          "visible",
    );
    assert.deepEqual(await windowsOf(first.program, "Quillet"), [first.window]);
    assert.deepEqual(await everythingStored(dataDirectory), stored);
  });

  test("without a session bus, the data folder's lock turns it away", async () => {
    const stored = await everythingStored(dataDirectory);
    const second = await startAgain(dataDirectory, {
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(scratch, "no-bus")}`,
    });
    assert.equal(second.status, 0, second.stderr);
    assert.match(
      second.stderr,
      /Quillet is already running: the settings database .* is in use by another running copy of the program \(process \d+\)/,
    );
    assert.deepEqual(await everythingStored(dataDirectory), stored);
  });

  test("on a bus of its own it opens, but its store refuses the database the first one holds", async () => {
    const stored = await everythingStored(dataDirectory);
    const bus = await startPrivateBus({ activation: false });
    const other = await startQuillet({
      env: { XDG_DATA_HOME: dataDirectory, ...bus.env },
    });
    try {
      await waitForComposer(other.session);
      const refused = await invokeInDocument(other.session, "store.load", {});
      assert.match(
        refused.error ?? "",
        /the settings database .* is in use by another running copy of the program \(process \d+\)/,
      );
      // What the second window changes never reaches the file.
      await clickOn(other.session, "[data-open-settings]");
      await drawn(other.session, '[data-setting="system_prompt"]');
      await retype(
        other.session,
        '[data-setting="system_prompt"]',
        "Overwritten",
      );
      await typeKeys(other.session, Key.escape);
    } finally {
      await other.stop();
      await bus.stop();
    }
    assert.deepEqual(await everythingStored(dataDirectory), stored);

    // The first one still keeps what it is told.
    await chooseInMenu(
      first.session,
      "[data-created]:nth-child(5) [data-entry-text]",
      "Delete the message",
    );
    await storedOnce(
      dataDirectory,
      ({ entries }) => entries.length === kStoredEntries.length - 1,
    );
  });
});

describe("a 50 MB conversation", () => {
  test("is stored, survives a restart and gains new messages", async () => {
    let quillet = await startOnData(dataDirectory);
    try {
      const written = await storeLargeConversation(quillet.session);
      assert.ok(written > 52_000_000, `wrote ${written} characters`);
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      await quillet.stop();

      quillet = await startOnData(dataDirectory);
      let shown = await lastEntries(quillet.session, 1);
      assert.match(shown.last[0].text, /^999 The quick brown fox/);
      assert.equal((await storedSummary(quillet.session)).count, 1000);

      server.enqueue({ body: answerEvents("Still here"), writeDelayMs: 20 });
      await send(quillet.session, "Hi");
      await until(
        async () =>
          (await lastEntries(quillet.session, 1)).last[0].text === "Still here",
        { attempts: 1200 },
      );
      // Closing the window at once keeps the finished answer: the close takes what the
      // document has not yet handed over.
      await quillet.stop();

      quillet = await startOnData(dataDirectory);
      shown = await lastEntries(quillet.session, 3);
      const stored = await storedSummary(quillet.session);
      assert.equal(stored.count, 1002);
      assert.ok(stored.bytes > 52_000_000);
      assert.deepEqual(
        shown.last.map(({ text, state }) => [text.slice(0, 12), state]),
        [
          ["999 The quic", "done"],
          ["Hi", "done"],
          ["Still here", "done"],
        ],
      );
    } finally {
      await quillet.stop();
    }
  });
});

describe("a stored row that is not JSON", () => {
  test("costs only itself: the other entries show, a send lands after them, and the row stays as it was", async () => {
    const data = path.join(dataDirectory, "damaged-row");
    const earlier = earlierConversation({ damaged: true });
    await writeStoredValues(data, earlier);
    const quillet = await startOnData(data);
    try {
      const shownOnce = async () => {
        const { shown, last } = await lastEntries(quillet.session, 5);
        return [shown, last.map(({ text }) => text)];
      };
      const others = [
        "Earlier entry 0",
        "Earlier entry 1",
        "Earlier entry 3",
        "Earlier entry 4",
      ];
      assert.deepEqual(await shownOnce(), [4, others]);
      await configure(quillet.session, {
        apiKey: "sk-e2e",
        baseURL: server.baseURL,
      });
      server.enqueue({ body: answerEvents("Answered after the damaged row.") });
      await send(quillet.session, "After the damaged row");
      const added = await storedEarlierAndSend(
        data,
        earlier,
        "After the damaged row",
      );
      assert.equal(added.length, 2);
      assert.deepEqual(await shownOnce(), [
        6,
        [
          ...others.slice(1),
          "After the damaged row",
          "Answered after the damaged row.",
        ],
      ]);
    } finally {
      await quillet.stop();
    }
  });
});
