import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { dialogsOnceThereAre, pressDialogButton } from "./lib/dialogs.mjs";
import { invokeInDocument, startQuillet } from "./lib/quillet.mjs";

describe("the question dialog", () => {
  let quillet;
  before(async () => {
    quillet = await startQuillet();
  });
  after(() => quillet?.stop());

  const ask = (args) => invokeInDocument(quillet.session, "dialog.ask", args);

  test("a WARNING question is a modal warning titled Quillet; Yes answers true", async () => {
    const answer = ask({
      message: "Version 1.2.0 is available. Install it now?",
      type_: "WARNING",
      okButtonLabel: "Yes",
      cancelButtonLabel: "No",
    });
    const [dialog] = await dialogsOnceThereAre(quillet.pid, 1);
    assert.deepEqual(dialog, {
      role: "alert",
      name: "Warning",
      modal: true,
      texts: ["Quillet", "Version 1.2.0 is available. Install it now?"],
      buttons: ["No", "Yes"],
    });
    await pressDialogButton(quillet.pid, 0, "Yes");
    assert.deepEqual(await answer, { ok: true });
    await dialogsOnceThereAre(quillet.pid, 0);
  });

  test("a question of no known kind is an information question; No answers false", async () => {
    const answer = ask({
      message: "m",
      title: "Update",
      type_: "question",
      okButtonLabel: "Install",
      cancelButtonLabel: "Later",
    });
    const [dialog] = await dialogsOnceThereAre(quillet.pid, 1);
    assert.equal(dialog.name, "Information");
    assert.deepEqual(dialog.texts, ["Update", "m"]);
    assert.deepEqual(dialog.buttons, ["Later", "Install"]);
    await pressDialogButton(quillet.pid, 0, "Later");
    assert.deepEqual(await answer, { ok: false });
  });

  test("the buttons follow the labels given", async () => {
    const cases = [
      [{ type_: "error" }, "Error", ["OK"], "OK", true],
      [
        { cancelButtonLabel: "Close" },
        "Information",
        ["Close", "Ok"],
        "Ok",
        true,
      ],
      [{ okButtonLabel: "Got it" }, "Information", ["Got it"], "Got it", true],
    ];
    for (const [args, name, buttons, press, expected] of cases) {
      const answer = ask({ message: "m", ...args });
      const [dialog] = await dialogsOnceThereAre(quillet.pid, 1);
      assert.equal(dialog.name, name, JSON.stringify(args));
      assert.deepEqual(dialog.buttons, buttons, JSON.stringify(args));
      await pressDialogButton(quillet.pid, 0, press);
      assert.deepEqual(await answer, { ok: expected }, JSON.stringify(args));
    }
  });

  test("while several questions wait, other commands are answered and each gets its own answer", async () => {
    const answers = ["first", "second", "third"].map((message) =>
      ask({ message, okButtonLabel: "Yes", cancelButtonLabel: "No" }),
    );
    const open = await dialogsOnceThereAre(quillet.pid, 3);
    assert.deepEqual(open.map((dialog) => dialog.texts[1]).sort(), [
      "first",
      "second",
      "third",
    ]);

    // The main loop is not held by the open questions.
    assert.deepEqual(
      await invokeInDocument(quillet.session, "link.open", {
        path: "ftp://x.y",
      }),
      {
        error:
          "Scoped command argument at position 0 must match regex validation " +
          "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+",
      },
    );
    assert.equal(await quillet.session.execute("return 6 * 7;"), 42);

    const pressed = { first: "No", second: "Yes", third: "No" };
    for (let remaining = 3; remaining > 0; remaining--) {
      const [dialog] = await dialogsOnceThereAre(quillet.pid, remaining);
      await pressDialogButton(quillet.pid, 0, pressed[dialog.texts[1]]);
    }
    assert.deepEqual(await Promise.all(answers), [
      { ok: false },
      { ok: true },
      { ok: false },
    ]);
  });

  test("a malformed question is rejected naming the argument, and nothing is shown", async () => {
    for (const [args, name] of [
      [{}, "`message`"],
      [{ message: "m", type_: 1 }, "`type_`"],
      [{ message: "m", okButtonLabel: false }, "`okButtonLabel`"],
    ]) {
      const answer = await ask(args);
      assert.ok(
        answer.error?.includes(name),
        `${JSON.stringify(args)}: ${answer.error}`,
      );
    }
    await dialogsOnceThereAre(quillet.pid, 0);
  });
});
