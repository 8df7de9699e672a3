// Only the program's own top document reaches the host: its own world has no message
// handler, frames of any kind get nothing, the document cannot be taken elsewhere, and the
// asset answers carry a policy that keeps markup from running script.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";

import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";

const kKey = "sk-e2e-isolation-key";
const kPolicy =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; img-src * data: blob:; font-src 'self' data:; " +
  "connect-src 'self'; frame-src 'none'; frame-ancestors 'none'; object-src 'none'; " +
  "base-uri 'none'; form-action 'none'";

describe("only the own top document reaches the host", () => {
  let quillet;
  let server;
  const requests = [];
  before(async () => {
    server = createServer((request, response) => {
      requests.push(request.url);
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end("<!doctype html><title>elsewhere</title>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    quillet = await startQuillet();
    assert.deepEqual(
      await invokeInDocument(quillet.session, "credentials.set", {
        key: "_token",
        value: kKey,
      }),
      { ok: null },
    );
  });
  after(async () => {
    await quillet?.stop();
    server?.close();
  });
  const foreign = () => `http://127.0.0.1:${server.address().port}`;
  const storedKey = () =>
    invokeInDocument(quillet.session, "credentials.get", { key: "_token" });

  test("the document's own world sees no handler; its bridge cannot be replaced", async () => {
    const { session } = quillet;
    assert.equal(
      await session.execute(
        "return typeof window.webkit?.messageHandlers?.quillet;",
      ),
      "undefined",
    );
    const attempts = await session.execute(`
      const fake = { invoke: async () => 'fake', Channel: class {}, metadata: {} };
      const outcomes = [];
      try { window.__QUILLET__ = fake; outcomes.push('assigned'); } catch { outcomes.push('refused'); }
      try { Object.defineProperty(window, '__QUILLET__', { value: fake }); outcomes.push('defined'); }
      catch { outcomes.push('refused'); }
      return [outcomes, Object.keys(window.__QUILLET__).sort()];`);
    assert.deepEqual(attempts, [
      ["assigned", "refused"], // a sloppy-mode assignment fails silently
      ["Channel", "invoke", "metadata"],
    ]);
    assert.deepEqual(await storedKey(), { ok: kKey });
  });

  test("frames get no answer holding the key and run no command, whatever their kind", async () => {
    const { session } = quillet;
    // Each frame tries the handler, the parent's bridge, and writing the key.
    const attack = `<script>
      const report = (what) => parent.postMessage(String(what), "*");
      const call = (cmd, args) => JSON.stringify({ cmd, args });
      const handler = window.webkit && window.webkit.messageHandlers.quillet;
      report("ran");
      if (handler) {
        handler.postMessage(call("credentials.get", { key: "_token" })).then(report, report);
        handler.postMessage(call("credentials.set", { key: "_token", value: "pwned" }));
        for (let i = 0; i < 1000; i++) handler.postMessage(call("credentials.get", { key: "_token" }));
      }
      try {
        parent.__QUILLET__.invoke("credentials.get", { key: "_token" }).then(report, report);
        parent.__QUILLET__.invoke("credentials.set", { key: "_token", value: "pwned" });
      } catch (error) { report(error); }
      try { location = "quillet://localhost/index.html"; } catch (error) { report(error); }
    </script>`;
    const heard = await session.executeAsync(
      `const [attack, done] = arguments;
       const heard = [];
       window.addEventListener('message', (event) => heard.push(String(event.data)));
       const frames = {
         data: (f) => { f.src = 'data:text/html,' + encodeURIComponent(attack); },
         srcdoc: (f) => { f.srcdoc = attack; },
         blob: (f) => { f.src = URL.createObjectURL(new Blob([attack], { type: 'text/html' })); },
         own: (f) => { f.src = 'quillet://localhost/index.html'; },
       };
       for (const make of Object.values(frames)) {
         const frame = document.createElement('iframe');
         make(frame);
         document.body.appendChild(frame);
       }
       setTimeout(() => done(heard), 2000);`,
      [attack],
    );
    // The policy keeps every one of them from running a script at all.
    assert.deepEqual(heard, []);
    assert.deepEqual(await storedKey(), { ok: kKey });
  });

  test("every asset answer carries the policy, and an inline script does not run", async () => {
    const { session } = quillet;
    const policies = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.all(['/index.html', '/assets/missing.js', '/'].map((path) =>
         fetch(path).then((response) => response.headers.get('content-security-policy'))))
         .then(done, (error) => done(String(error)));`,
    );
    assert.deepEqual(policies, [kPolicy, kPolicy, kPolicy]);

    const ran = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const script = document.createElement('script');
       script.textContent = 'window.__inlineRan = true;';
       document.head.appendChild(script);
       document.body.insertAdjacentHTML('beforeend',
         '<img src="data:," onerror="window.__handlerRan = true">');
       setTimeout(() => done([window.__inlineRan === true, window.__handlerRan === true]), 500);`,
    );
    assert.deepEqual(ran, [false, false]);
  });

  test("nothing takes the document elsewhere or opens another window", async () => {
    const { session } = quillet;
    const start = await session.execute(
      "window.__stillHere = true; return location.href;",
    );
    await session.execute(
      `const [address] = arguments;
       const link = document.createElement('a');
       link.href = address + '/link';
       document.body.appendChild(link);
       link.click();
       window.open(address + '/window');
       setTimeout(() => { location.href = address + '/location'; }, 0);`,
      [foreign()],
    );
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(
      await session.execute("return [location.href, window.__stillHere];"),
      [start, true],
    );
    assert.deepEqual(requests, []);
    assert.deepEqual(await storedKey(), { ok: kKey });
  });

  test("deeply nested arguments are refused, naming the command, and the host keeps answering", async () => {
    const answers = await quillet.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const nested = (levels) => {
         let value = 0;
         for (let level = 0; level < levels; level++) value = [value];
         return value;
       };
       // A thousand levels reach the host, which refuses them; a million are past what the
       // document's JSON writer can write at all.
       Promise.all([1000, 1000000].map((levels) =>
         window.__QUILLET__.invoke('credentials.get', { key: nested(levels) })
           .then((ok) => ({ ok }), (error) => ({ error: String(error) }))))
         .then(done);`,
    );
    assert.deepEqual(answers[0], {
      error:
        "invalid args `key` for command `credentials.get`: nested deeper than 64 levels",
    });
    assert.match(
      answers[1].error ?? "",
      /^invalid args for command `credentials.get`: RangeError/,
    );
    assert.deepEqual(await storedKey(), { ok: kKey });
  });

  test("a lone surrogate in a text argument arrives as U+FFFD", async () => {
    const roundTrip = await quillet.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const bridge = window.__QUILLET__;
       const value = 'a' + String.fromCharCode(0xd800) + 'b';
       bridge.invoke('credentials.set', { key: '_token', value })
         .then(() => bridge.invoke('credentials.get', { key: '_token' }))
         .then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    );
    assert.deepEqual(roundTrip, { ok: "a\uFFFDb" });
    await invokeInDocument(quillet.session, "credentials.set", {
      key: "_token",
      value: kKey,
    });
  });
});
