// Chatting with the models a server has today: the model list asks the configured server for
// its ids, lists them below the presets and takes any typed id; a chosen id is sent as it is.
// Stand-ins answer as OpenAI and Ollama document, and as servers that answer badly.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { modelListBody } from "../../tools/mock-openai/models.js";
import { createMockServer } from "../../tools/mock-openai/server.js";
import { configure, until, waitForComposer } from "./lib/conversation.mjs";
import {
  clickAt,
  clickInto,
  clickOn,
  composer,
  drawnTotals,
  entriesOnceAnswered,
  retype,
  sendTyped,
  settle,
  textOf,
  typeKeys,
  Key,
} from "./lib/interface.mjs";
import { forgetStoredKey } from "./lib/keyring.mjs";
import { startQuillet } from "./lib/quillet.mjs";

const kTodaysModels = ["gpt-4o-mini", "gpt-4.1", "o4-mini", "gpt-5"];
const kPresetNames = [
  "GPT-4 Turbo",
  "GPT-4 Turbo with vision",
  "GPT-4",
  "GPT 3.5 Turbo",
];
const kList = "[data-model-menu] + [data-open]";

/** Starts the program with its data, configuration and cache under `root`, drawn and ready. */
async function startIn(root) {
  const quillet = await startQuillet({
    env: {
      XDG_DATA_HOME: path.join(root, "data"),
      XDG_CONFIG_HOME: path.join(root, "config"),
      XDG_CACHE_HOME: path.join(root, "cache"),
    },
  });
  await waitForComposer(quillet.session);
  return quillet;
}

/** The model list as drawn: open or not, its preset rows, and its section of server models. */
function modelList(session) {
  return session.execute(
    `const list = document.querySelector(arguments[0]);
     const rows = (within) => [...within.querySelectorAll('[role="menuitemradio"]')].map(
       (row) => [row.textContent, row.getAttribute('aria-checked') === 'true']);
     const section = list.querySelector('[data-server-models]');
     return {
       open: list.dataset.open === 'true',
       presets: rows(list.firstElementChild).slice(0, 4).map(([name]) => name),
       server: section?.dataset.serverModels ?? null,
       note: section?.querySelector('[data-server-models-note]')?.textContent ?? null,
       rows: section ? rows(section) : [],
     };`,
    [kList],
  );
}

/** Clicks the model menu and waits until its list is open and has the server's answer. */
async function openModelList(session, { answered = true } = {}) {
  await clickOn(session, "[data-model-menu]");
  const list = await until(
    async () => {
      const drawn = await modelList(session);
      return drawn.open && (!answered || drawn.server !== "pending") && drawn;
    },
    { what: "the model list to open with the server's answer" },
  );
  // The list fades in; a click during the fade lands where it will stand.
  await settle();
  return list;
}

async function closeModelList(session) {
  // Off the middle: xdotool's synchronous move waits for a motion that a pointer already
  // standing where it is sent never makes.
  await clickAt(session, "[data-model-menu]", 3, 0);
  await until(async () => !(await modelList(session)).open, {
    what: "the model list to close",
  });
}

/** Clicks the server row showing `text`. */
async function chooseServerRow(session, text) {
  const index = (await modelList(session)).rows.findIndex(
    ([shown]) => shown === text,
  );
  assert.ok(index >= 0, `no row shows ${text}`);
  await clickOn(
    session,
    `${kList} [data-server-models] [role="menuitemradio"]:nth-of-type(${index + 1})`,
  );
  await until(async () => !(await modelList(session)).open, {
    what: `the list to close after choosing ${text}`,
  });
}

/** Types `baseURL` into the settings dialog and closes it. */
async function pointAt(session, baseURL) {
  await clickOn(session, "[data-open-settings]");
  await until(
    () =>
      session.execute(
        "return !!document.querySelector('[data-setting-card]');",
      ),
    { what: "the settings dialog" },
  );
  await retype(session, '[data-setting="openai_base_url"]', baseURL);
  await typeKeys(session, Key.escape);
  await until(
    async () =>
      !(await session.execute(
        "return !!document.querySelector('[data-modal]');",
      )),
    { what: "the settings dialog to close" },
  );
}

const modelsAsked = (server) =>
  server.requests.filter((request) => request.path === "/v1/models");

describe("OpenAI as it is today", () => {
  let root;
  let openai;
  let quillet;
  before(async () => {
    await forgetStoredKey();
    root = await mkdtemp(path.join(tmpdir(), "quillet-models-"));
    openai = await createMockServer({ models: kTodaysModels });
    quillet = await startIn(root);
    await configure(quillet.session, {
      apiKey: "sk-today",
      baseURL: openai.baseURL,
    });
  });
  after(async () => {
    await quillet?.stop();
    await openai?.close();
    await forgetStoredKey();
    await rm(root, { recursive: true, force: true });
  });

  test("a retired preset answers 404; a listed model, picked from the list, streams and is counted unpriced; a restart keeps it", async () => {
    let { session } = quillet;
    await sendTyped(session, "Hi");
    assert.equal(
      (await entriesOnceAnswered(session)).at(-1).text,
      "404 The model `gpt-3.5-turbo` does not exist or you do not have access to it.",
    );

    const list = await openModelList(session);
    assert.deepEqual(list.presets, kPresetNames);
    assert.equal(list.server, "listed");
    assert.deepEqual(list.rows, [
      ["gpt-4.1", false],
      ["gpt-4o-mini", false],
      ["gpt-5", false],
      ["o4-mini", false],
    ]);
    const [asked] = modelsAsked(openai);
    assert.equal(asked.method, "GET");
    assert.equal(asked.headers.authorization, "Bearer sk-today");
    await chooseServerRow(session, "gpt-4o-mini");
    assert.equal(await textOf(session, "[data-model-menu]"), "gpt-4o-mini");

    const before = await drawnTotals(session);
    await sendTyped(session, "Hello again");
    const entries = await entriesOnceAnswered(session);
    const [user, answer] = entries.slice(-2);
    assert.equal(answer.state, "done");
    assert.ok(answer.text.length > 0);
    const body = JSON.parse(openai.requests.at(-1).body);
    assert.equal(body.model, "gpt-4o-mini");
    assert.equal("max_tokens" in body, false);
    // Counted in the footers and the totals, priced nowhere.
    assert.ok(Number(user.count) > 0 && Number(answer.count) > 0);
    assert.deepEqual([user.cost, answer.cost], [null, null]);
    const after = await until(
      async () => {
        const totals = await drawnTotals(session);
        return totals.token !== before.token && totals;
      },
      { what: "the totals to count the answer" },
    );
    assert.equal(
      Number(after.token),
      Number(before.token) + Number(user.count) + Number(answer.count),
    );
    assert.equal(after.cost, before.cost);

    // Opened again within the minute: the list is not asked again, and the choice is marked.
    const again = await openModelList(session);
    assert.deepEqual(
      again.rows.filter(([, marked]) => marked),
      [["gpt-4o-mini", true]],
    );
    assert.equal(modelsAsked(openai).length, 1);
    await closeModelList(session);

    await quillet.stop();
    quillet = await startIn(root);
    session = quillet.session;
    assert.equal(await textOf(session, "[data-model-menu]"), "gpt-4o-mini");
    await sendTyped(session, "Still there?");
    assert.equal((await entriesOnceAnswered(session)).at(-1).state, "done");
    assert.equal(JSON.parse(openai.requests.at(-1).body).model, "gpt-4o-mini");
  });

  test("an id typed into the last row is taken with Enter; Escape leaves the list and keeps the model", async () => {
    const { session } = quillet;
    await openModelList(session);
    await clickInto(session, "[data-model-id-field]");
    await typeKeys(session, `  gpt-5-codex ${Key.enter}`);
    await until(async () => !(await modelList(session)).open, {
      what: "Enter in the id field to close the list",
    });
    assert.equal(await textOf(session, "[data-model-menu]"), "gpt-5-codex");
    // The field gives up the focus, so no key goes on into a list that is put away.
    assert.equal(
      await session.execute(
        "return document.activeElement.hasAttribute('data-model-id-field');",
      ),
      false,
    );

    await openModelList(session);
    await clickInto(session, "[data-model-id-field]");
    await typeKeys(session, `o3${Key.escape}`);
    await until(async () => !(await modelList(session)).open, {
      what: "Escape in the id field to close the list",
    });
    assert.equal(await textOf(session, "[data-model-menu]"), "gpt-5-codex");
    // The next opening starts with an empty field.
    await openModelList(session);
    assert.equal(
      await session.execute(
        "return document.querySelector('[data-model-id-field]').value;",
      ),
      "",
    );
    await closeModelList(session);
  });
});

describe("other servers", () => {
  let root;
  let quillet;
  const servers = {};
  const hostile = [
    '<img src=x onerror="window.__hostile = 1">',
    "x".repeat(10_000),
    "bad\u0000\u001b[31mred\nline",
  ];
  before(async () => {
    await forgetStoredKey();
    root = await mkdtemp(path.join(tmpdir(), "quillet-models-"));
    const many = Array.from(
      { length: 1500 },
      (_, i) => `model-${(i * 7) % 1500}`,
    );
    [servers.ollama, servers.many, servers.hostile, servers.stalling] =
      await Promise.all([
        createMockServer({
          models: ["qwen3:8b", "llama3.2:latest"],
          flavour: "ollama",
          noCors: true,
        }),
        createMockServer({ models: many }),
        createMockServer({ models: hostile }),
        createMockServer(),
      ]);
    quillet = await startIn(root);
    await configure(quillet.session, {
      apiKey: "sk-other",
      baseURL: servers.ollama.baseURL,
    });
  });
  after(async () => {
    await quillet?.stop();
    await Promise.all(Object.values(servers).map((server) => server.close()));
    await forgetStoredKey();
    await rm(root, { recursive: true, force: true });
  });

  test("Ollama without CORS: its models are listed, and the one chosen answers", async () => {
    const { session } = quillet;
    await sendTyped(session, "Hi");
    assert.equal(
      (await entriesOnceAnswered(session)).at(-1).text,
      '404 model "gpt-3.5-turbo" not found, try pulling it first',
    );
    const list = await openModelList(session);
    assert.deepEqual(list.rows, [
      ["llama3.2:latest", false],
      ["qwen3:8b", false],
    ]);
    await chooseServerRow(session, "qwen3:8b");
    await sendTyped(session, "Hi again");
    assert.equal((await entriesOnceAnswered(session)).at(-1).state, "done");
    assert.equal(
      JSON.parse(servers.ollama.requests.at(-1).body).model,
      "qwen3:8b",
    );
  });

  test("a server without a list, and one that stalls: the row says so and the presets stay usable", async () => {
    const { session } = quillet;
    const withoutList = servers.many.baseURL.replace(/\/v1$/, "/api");
    await pointAt(session, withoutList);
    const refused = await openModelList(session);
    assert.deepEqual(
      [refused.server, refused.note],
      [
        "failed",
        "The server's models could not be listed: 404 Invalid URL (GET /api/models)",
      ],
    );
    assert.deepEqual(refused.presets, kPresetNames);
    await closeModelList(session);

    servers.stalling.enqueue({ headless: "hang" });
    await pointAt(session, servers.stalling.baseURL);
    const waiting = await openModelList(session, { answered: false });
    assert.deepEqual(
      [waiting.server, waiting.note],
      ["pending", "Asking the server for its models…"],
    );
    await clickOn(session, `${kList} [role="menuitemradio"]:nth-of-type(3)`);
    await until(async () => !(await modelList(session)).open, {
      what: "the list to close after choosing GPT-4",
    });
    assert.equal(await textOf(session, "[data-model-menu]"), "GPT-4");
  });

  test("1,500 models scroll inside the window, the first 1,000 drawn, and filter as typed", async () => {
    const { session } = quillet;
    await pointAt(session, servers.many.baseURL);
    const list = await openModelList(session);
    assert.equal(list.rows.length, 1000);
    assert.equal(
      list.note,
      "1000 of 1500 shown: type in the filter to find the others.",
    );
    assert.deepEqual(
      list.rows.slice(0, 3).map(([id]) => id),
      ["model-0", "model-1", "model-2"],
    );
    const boxes = await session.execute(
      `const card = document.querySelector(arguments[0] + ' [data-model-card]');
       const rows = card.querySelector('[data-server-model-rows]');
       const box = (element) => element.getBoundingClientRect().toJSON();
       return {
         card: box(card),
         header: box(document.querySelector('header')),
         trigger: box(document.querySelector('[data-model-menu]')),
         scrolls: rows.scrollHeight > rows.clientHeight,
         field: box(card.querySelector('[data-model-id-field]')),
       };`,
      [kList],
    );
    assert.ok(boxes.card.top >= boxes.header.bottom, JSON.stringify(boxes));
    assert.ok(boxes.card.bottom <= boxes.trigger.top, JSON.stringify(boxes));
    assert.ok(boxes.field.bottom <= boxes.card.bottom, JSON.stringify(boxes));
    assert.equal(boxes.scrolls, true);

    await clickInto(session, "[data-model-filter]");
    await typeKeys(session, "MODEL-142");
    const filtered = await until(
      async () => {
        const { rows } = await modelList(session);
        return rows.length < 1000 && rows;
      },
      { what: "the filter to narrow the rows" },
    );
    assert.deepEqual(
      filtered.map(([id]) => id),
      ["model-142", ...Array.from({ length: 10 }, (_, i) => `model-142${i}`)],
    );
    await chooseServerRow(session, "model-1427");
    assert.equal(await textOf(session, "[data-model-menu]"), "model-1427");
  });

  test("hostile ids show as text, inside the list's width", async () => {
    const { session } = quillet;
    await pointAt(session, servers.hostile.baseURL);
    const list = await openModelList(session);
    assert.deepEqual(
      list.rows.map(([id]) => id).sort(),
      [hostile[0], hostile[1], "bad\ufffd\ufffd[31mred\ufffdline"].sort(),
    );
    const drawn = await session.execute(
      `const card = document.querySelector(arguments[0] + ' [data-model-card]');
       return {
         images: card.querySelectorAll('img').length,
         ran: window.__hostile ?? null,
         width: card.getBoundingClientRect().width,
         inside: card.getBoundingClientRect().right <= window.innerWidth,
       };`,
      [kList],
    );
    assert.deepEqual(drawn, { images: 0, ran: null, width: 352, inside: true });
    await chooseServerRow(session, hostile[0]);
    assert.equal(await textOf(session, "[data-model-menu]"), hostile[0]);
  });
});
