import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { keyInKeyring } from "./lib/keyring.mjs";
import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";

describe("the API key in the Secret Service", () => {
  let quillet;
  before(async () => {
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  test("credentials.set then credentials.get round-trips through the keyring", async () => {
    const { session } = quillet;
    const key = 'sk-test-ÄÖ-"quoted" $(not a command)';
    assert.deepEqual(
      await invokeInDocument(session, "credentials.set", {
        key: "_token",
        value: key,
      }),
      {
        ok: null,
      },
    );
    assert.deepEqual(
      await invokeInDocument(session, "credentials.get", { key: "_token" }),
      { ok: key },
    );

    // The keyring itself holds it, filed under the program's identifier.
    assert.equal(await keyInKeyring(), key);

    // A new text replaces the old one; the empty text (a cleared field) is kept as it is.
    for (const replaced of ["sk-second", ""]) {
      assert.deepEqual(
        await invokeInDocument(session, "credentials.set", {
          key: "_token",
          value: replaced,
        }),
        { ok: null },
      );
      assert.deepEqual(
        await invokeInDocument(session, "credentials.get", { key: "_token" }),
        { ok: replaced },
      );
    }
  });

  test("other items are refused, and arguments are checked without echoing a value", async () => {
    const { session } = quillet;
    const refusals = [
      [
        "credentials.get",
        { key: "_org" },
        "credentials.get: only the item `_token` is kept in the credential store",
      ],
      [
        "credentials.set",
        { key: "messages", value: "x" },
        "credentials.set: only the item `_token` is kept in the credential store",
      ],
    ];
    for (const [name, args, text] of refusals) {
      assert.deepEqual(await invokeInDocument(session, name, args), {
        error: text,
      });
    }
    const mistyped = await invokeInDocument(session, "credentials.set", {
      key: "_token",
      value: { k: "sk-hidden" },
    });
    assert.match(mistyped.error, /`value`/);
    assert.doesNotMatch(mistyped.error, /sk-hidden/);
    assert.match(
      (await invokeInDocument(session, "credentials.get", {})).error,
      /`key`/,
    );
  });
});

test("without a Secret Service both commands reject with a clear text", async () => {
  const quillet = await startQuillet({
    env: {
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quillet-test-bus",
    },
  });
  try {
    const read = await invokeInDocument(quillet.session, "credentials.get", {
      key: "_token",
    });
    assert.match(
      read.error ?? "",
      /^cannot read the credential store \(Secret Service\): /,
    );
    const write = await invokeInDocument(quillet.session, "credentials.set", {
      key: "_token",
      value: "sk-x",
    });
    assert.match(
      write.error ?? "",
      /^cannot write the credential store \(Secret Service\): /,
    );
    assert.doesNotMatch(write.error, /sk-x/);
  } finally {
    await quillet.stop();
  }
});
