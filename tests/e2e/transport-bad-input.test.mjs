// Hostile and clumsy requests through the host transport: refused with a clear error or streamed
// with bounded memory, and the window keeps answering. Closing the window cancels what is in
// flight.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { until } from "./lib/conversation.mjs";
import { inDocument, startWithClient } from "./lib/client-module.mjs";
import { invokeInDocument } from "./lib/quillet.mjs";

const MiB = 1 << 20;

/** The resident memory of process `pid` and of every process below it, in MiB, by name. */
function treeMemoryMiB(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The parent follows the state, after the command name in parentheses.
      const parent = Number(
        stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1],
      );
      parents.set(Number(entry), parent);
    } catch {
      // ended while listed
    }
  }
  const inTree = (candidate) => {
    for (let at = candidate; at > 1; at = parents.get(at) ?? 0)
      if (at === pid) return true;
    return false;
  };
  const memory = {};
  for (const candidate of parents.keys()) {
    if (!inTree(candidate)) continue;
    try {
      const status = readFileSync(`/proc/${candidate}/status`, "utf8");
      const name = /Name:\s+(\S+)/.exec(status)[1];
      memory[name] =
        (memory[name] ?? 0) +
        Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
    } catch {
      // ended while measured
    }
  }
  return memory;
}

async function listening(server) {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return `http://127.0.0.1:${server.address().port}`;
}

describe("bad input to the host transport", () => {
  let quillet;
  let mock;
  before(async () => {
    ({ quillet, mock } = await startWithClient());
  });
  after(async () => {
    await quillet?.stop();
    await mock?.close();
  });

  test("targets of other schemes and headers with line breaks are refused, naming the header only", async () => {
    const results = await inDocument(
      quillet.session,
      `const refusal = (url, init) =>
         hostFetch(url, init).then(() => null, (error) => error.name + ": " + error.message);
       return Promise.all([
         refusal("file:///etc/passwd"),
         refusal("quillet://localhost/index.html"),
         refusal("ftp://127.0.0.1/"),
         refusal(args[0], { method: "POST", headers: { authorization: "Bearer sk-secret\\r\\nX-Injected: 1" } }),
         refusal(args[0], { method: "POST", headers: { "x-a\\r\\nb": "1" } }),
       ]);`,
      [mock.baseURL],
    );
    assert.deepEqual(results, [
      "TypeError: Only http and https addresses can be fetched, not file:",
      "TypeError: Only http and https addresses can be fetched, not quillet:",
      "TypeError: Only http and https addresses can be fetched, not ftp:",
      "TypeError: The value of the header authorization contains a line break or a character that cannot be sent",
      'TypeError: "x-a\\r\\nb" is not a valid header name',
    ]);
    assert.equal(mock.requests.length, 0);
  });

  test("the host refuses the same requests when the document's own checks are bypassed", async () => {
    const answers = await inDocument(
      quillet.session,
      `const envelope = (description) => {
         const text = new TextEncoder().encode(JSON.stringify(description));
         const bytes = new Uint8Array(4 + text.length);
         new DataView(bytes.buffer).setUint32(0, text.length);
         bytes.set(text, 4);
         return bytes;
       };
       const post = async (description) => {
         const answer = await fetch("/__quillet__/fetch", { method: "POST", body: envelope(description) });
         const bytes = new Uint8Array(await answer.arrayBuffer());
         return String.fromCharCode(bytes[0]) + new TextDecoder().decode(bytes.subarray(5));
       };
       const get = await fetch("/__quillet__/fetch").then(() => "answered", (error) => error.message);
       return [
         await post({ url: "ftp://127.0.0.1/", method: "POST", headers: [] }),
         await post({ url: args[0], method: "POST", headers: [["x-a", "1\\r\\nX-Injected: 2"]] }),
         get,
       ];`,
      [mock.baseURL],
    );
    assert.deepEqual(answers, [
      'F{"message":"the transport only sends http and https requests"}',
      'F{"message":"the value of the header \\"x-a\\" contains a line break or a character that cannot be sent"}',
      "Load failed",
    ]);
    assert.equal(mock.requests.length, 0);
  });

  test("a body of 50 MB arrives whole; one past the limit is refused", async () => {
    const sent = await inDocument(
      quillet.session,
      `const body = new Uint8Array(50 * ${MiB});
       for (let i = 0; i < body.length; i += 4096) body[i] = i % 251;
       const answer = await hostFetch(args[0], { method: "POST", body });
       const over = await hostFetch(args[0], { method: "POST", body: new Uint8Array(65 * ${MiB}) })
         .then(() => null, (error) => error.message);
       return { status: answer.status, over };`,
      [`${mock.baseURL}/chat/completions`],
    );
    assert.deepEqual(sent, {
      status: 401,
      over: "the request body is larger than 64 MiB",
    });
    const expected = Buffer.alloc(50 * MiB);
    for (let i = 0; i < expected.length; i += 4096) expected[i] = i % 251;
    const [received] = mock.requests;
    assert.equal(received.headers["content-length"], String(50 * MiB));
    assert.equal(
      createHash("sha256").update(received.body, "utf8").digest("hex"),
      createHash("sha256").update(expected.toString("utf8")).digest("hex"),
    );
  });

  test("a server sending 1 GiB streams through with the memory of the program's processes bounded", async () => {
    const piece = Buffer.alloc(MiB, "data: x\n\n");
    const huge = createHttpServer(async (request, response) => {
      response.writeHead(200, { "content-type": "text/event-stream" });
      for (let sent = 0; sent < 1024 && !response.destroyed; sent++) {
        if (!response.write(piece))
          await new Promise((resolve) => response.once("drain", resolve));
      }
      response.end();
    });
    const base = await listening(huge);
    try {
      const before = treeMemoryMiB(quillet.pid);
      const growth = {};
      // Read in the background and polled: a gigabyte takes longer than one script may run.
      await quillet.session.execute(
        `window.__hugeRead = { total: 0, done: false };
         window.__quilletClient.hostFetch(arguments[0]).then(async (answer) => {
           const reader = answer.body.getReader();
           for (;;) {
             const { done, value } = await reader.read();
             if (done) break;
             window.__hugeRead.total += value.byteLength;
           }
           window.__hugeRead.done = true;
         }, (error) => { window.__hugeRead.failure = String(error); window.__hugeRead.done = true; });`,
        [base],
      );
      // A transfer that never resumes fails here, not at the end of the CI run.
      const progress = await until(
        async () => {
          const read = await quillet.session.execute(
            "return window.__hugeRead;",
          );
          for (const [name, mib] of Object.entries(treeMemoryMiB(quillet.pid)))
            growth[name] = Math.max(
              growth[name] ?? 0,
              mib - (before[name] ?? 0),
            );
          return read.done && read;
        },
        {
          timeoutMs: 300_000,
          every: 250,
          what: "1 GiB to be read through the host",
        },
      );
      assert.equal(progress.failure, undefined);
      assert.equal(progress.total, 1024 * MiB);
      const shown = Object.entries(growth)
        .map(([name, mib]) => `${name} ${mib.toFixed(1)} MiB`)
        .join(", ");
      console.log(`# growth of resident memory at its peak: ${shown}`);
      // The host hands the web view no more than a window beyond what the page has read, and
      // neither the host nor the network process queues the rest. The web process is left
      // out: what it gains is the page's read pieces waiting for its collector, whose pace
      // depends on what the page did before.
      assert.ok(growth.quillet < 32, shown);
      // (/proc keeps the first 15 characters of a process name.)
      assert.ok((growth.WebKitNetworkPr ?? 0) < 32, shown);
    } finally {
      huge.closeAllConnections();
      huge.close();
    }
  });

  test("a server that closes in the middle of its head gives a transport failure", async () => {
    const cut = createServer((socket) => {
      socket.once("data", () =>
        socket.end("HTTP/1.1 200 OK\r\ncontent-type: text/event-st"),
      );
    });
    const base = await listening(cut);
    try {
      const result = await inDocument(
        quillet.session,
        `return hostFetch(args[0], { method: "POST", body: "{}" })
           .then(() => null, (error) => error.name);`,
        [base],
      );
      assert.equal(result, "TypeError");
    } finally {
      cut.close();
    }
    assert.equal(await quillet.session.execute("return 1 + 1;"), 2);
  });

  test("closing the window cancels the requests in flight", async () => {
    mock.requests.length = 0;
    mock.enqueue(
      { headless: "hang" },
      { body: ["data: {}\n\n"], ending: "hang" },
    );
    await quillet.session.execute(
      `const { hostFetch } = window.__quilletClient;
       hostFetch(arguments[0], { method: "POST", body: "{}" }).catch(() => {});
       hostFetch(arguments[0], { method: "POST", body: "{}" }).then((r) => r.body.getReader().read()).catch(() => {});`,
      [`${mock.baseURL}/chat/completions`],
    );
    for (let i = 0; i < 50 && mock.requests.length < 2; i++) await delay(100);
    assert.equal(mock.requests.length, 2);
    // The window goes away before the call can answer.
    await invokeInDocument(quillet.session, "window.close", {
      label: "main",
    }).catch(() => undefined);
    for (let i = 0; i < 50; i++) {
      if (mock.requests.every((r) => r.reply === "cut")) break;
      await delay(100);
    }
    assert.deepEqual(
      mock.requests.map((r) => r.reply),
      ["cut", "cut"],
    );
  });
});
