import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";

import { eventually } from "./lib/desktop.mjs";
import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";
import { recordingStandIn } from "./lib/stand-in.mjs";

const kRejection =
  "Scoped command argument at position 0 must match regex validation " +
  "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

describe("opening links in the default application", () => {
  let quillet;
  let xdgOpen;
  before(async () => {
    xdgOpen = await recordingStandIn("xdg-open");
    quillet = await startQuillet({
      env: { PATH: `${xdgOpen.directory}:${process.env.PATH}` },
    });
  });
  after(async () => {
    await quillet?.stop();
    await xdgOpen?.remove();
  });

  // Every launch so far, once `count` have been recorded.
  const launchesOnceThereAre = (count) =>
    eventually(`${count} launches`, async () => {
      const launches = await xdgOpen.launches();
      return launches.length >= count && launches;
    });

  test("link.open checks the address, then hands it to xdg-open as one argument", async () => {
    const { session } = quillet;
    assert.deepEqual(
      await invokeInDocument(session, "link.open", { path: "https://a" }),
      {
        error: kRejection,
      },
    );
    assert.deepEqual(
      await invokeInDocument(session, "link.open", { path: "ftp://x.y" }),
      {
        error: kRejection,
      },
    );
    assert.deepEqual(
      await invokeInDocument(session, "link.open", { path: "https://ab" }),
      {
        ok: null,
      },
    );
    const tricky =
      "https://ab/?q='x' \"y\" $(touch /tmp/quillet-pwned) `id`; echo | cat &";
    assert.deepEqual(
      await invokeInDocument(session, "link.open", { path: tricky }),
      { ok: null },
    );

    const launches = await launchesOnceThereAre(2);
    assert.deepEqual(launches.sort(), [["https://ab"], [tricky]].sort());
  });

  test("link.open refuses a missing or mistyped address, naming it", async () => {
    for (const args of [{}, { path: 42 }, { path: null }]) {
      const answer = await invokeInDocument(quillet.session, "link.open", args);
      assert.match(answer.error ?? "", /`path`/, JSON.stringify(args));
    }
  });

  test("a click inside a link with target _blank opens it; other links are left alone", async () => {
    const { session } = quillet;
    const before = (await xdgOpen.launches()).length;
    const clicked = await session.execute(`
      document.body.insertAdjacentHTML('beforeend',
        '<p><a id="external" href="https://example.org/page?x=1" target="_blank">see <b id="bold">the page</b></a></p>' +
        '<p><a id="same" href="https://example.org/same"><b id="plain">same window</b></a></p>' +
        '<p><a id="upper" href="https://example.org/upper" target="_BLANK"><b id="upperText">upper</b></a></p>' +
        '<p><a id="mail" href="mailto:someone@example.org" target="_blank">mail</a></p>' +
        '<p><a id="phone" href="tel:0301234567" target="_blank">phone</a></p>');
      const outcomes = {};
      window.addEventListener('click', (event) => {
        outcomes[event.target.id] = event.defaultPrevented;
        // Keep the test's document in place whatever the interceptor did.
        event.preventDefault();
      });
      for (const id of ['bold', 'plain', 'upperText', 'mail', 'phone']) {
        document.getElementById(id).click();
      }
      return outcomes;`);
    assert.deepEqual(clicked, {
      bold: true,
      plain: false,
      upperText: false,
      mail: true,
      phone: true,
    });

    const launches = await launchesOnceThereAre(before + 3);
    assert.deepEqual(launches.slice(before).sort(), [
      ["https://example.org/page?x=1"],
      ["mailto:someone@example.org"],
      ["tel:0301234567"],
    ]);
    // Give a wrongly intercepted click the time to show up as a further launch.
    await delay(500);
    assert.equal((await xdgOpen.launches()).length, before + 3);
  });
});
