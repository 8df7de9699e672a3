import { IconTrash } from "@tabler/icons-preact";
import { Component, type ComponentChildren } from "preact";

import type { ChatMessage } from "../core/chat-message";
import { Bubble } from "./Bubble";
import { ContextMenu, type ContextMenuItem } from "./ContextMenu";

/** The text an entry shows in place of what could not be drawn. */
export const UNDRAWABLE_ENTRY = "This message could not be shown.";

interface EntryBoundaryProps {
  entry: ChatMessage;
  remove: (entry: ChatMessage) => void;
  children: ComponentChildren;
}

interface EntryBoundaryState {
  /** The entry whose drawing failed; a changed entry (a new chunk) is tried again. */
  failedEntry: ChatMessage | null;
}

const kBox =
  "max-w-none select-text rounded-2xl bg-red-900 p-4 text-white shadow-stepped hover:bg-red-800";

/**
 * Draws one entry, or in its place a short note when drawing it failed, so that one entry the
 * views cannot draw never takes the rest of the window with it. The note's menu still deletes
 * the entry.
 */
export class EntryBoundary extends Component<
  EntryBoundaryProps,
  EntryBoundaryState
> {
  state: EntryBoundaryState = { failedEntry: null };

  componentDidCatch(error: unknown): void {
    console.error("Could not draw a message:", error);
    this.setState({ failedEntry: this.props.entry });
  }

  render({ entry, remove, children }: EntryBoundaryProps) {
    if (this.state.failedEntry !== entry) return children;
    const items: readonly ContextMenuItem[] = [
      {
        label: "Delete the message",
        icon: IconTrash,
        action: () => remove(entry),
      },
    ];
    return (
      <div
        data-created={entry.created}
        data-role={entry.role}
        data-state={entry.state}
        data-undrawable
      >
        <Bubble
          content={
            <ContextMenu items={items} class={kBox} data-entry-text>
              {UNDRAWABLE_ENTRY}
            </ContextMenu>
          }
          footer={null}
        />
      </div>
    );
  }
}
