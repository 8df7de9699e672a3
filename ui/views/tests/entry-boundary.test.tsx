// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, test, vi } from "vitest";

import type { ChatMessage } from "../../core/chat-message";
import { EntryBoundary, UNDRAWABLE_ENTRY } from "../EntryBoundary";

const entry = (created: number, content: string): ChatMessage => ({
  created,
  model: "gpt-4",
  role: "assistant",
  content,
  state: "done",
});

/** Draws an entry's content, failing on the content "boom" as a broken view would. */
function Content({ entry }: { entry: ChatMessage }) {
  if (entry.content === "boom") throw new Error("cannot draw this");
  return <p>{entry.content}</p>;
}

function List({ entries }: { entries: ChatMessage[] }) {
  return (
    <>
      {entries.map((each) => (
        <EntryBoundary key={each.created} entry={each} remove={() => {}}>
          <Content entry={each} />
        </EntryBoundary>
      ))}
    </>
  );
}

test("an entry that fails to draw shows a note; its neighbours draw; its next version draws again", () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  const root = document.createElement("div");
  const before = entry(1, "before");
  const after = entry(3, "after");
  act(() => render(<List entries={[before, entry(2, "boom"), after]} />, root));
  expect([...root.children].map((child) => child.textContent)).toEqual([
    "before",
    UNDRAWABLE_ENTRY,
    "after",
  ]);
  expect(
    root.querySelector("[data-undrawable]")?.getAttribute("data-created"),
  ).toBe("2");
  expect(logged).toHaveBeenCalledWith(
    "Could not draw a message:",
    expect.any(Error),
  );

  // A streaming answer gets a new entry at every chunk: one that draws replaces the note.
  act(() =>
    render(<List entries={[before, entry(2, "fine now"), after]} />, root),
  );
  expect([...root.children].map((child) => child.textContent)).toEqual([
    "before",
    "fine now",
    "after",
  ]);
  logged.mockRestore();
});
