import {
  IconCopy,
  IconRefresh,
  IconSquare,
  IconTrash,
} from "@tabler/icons-preact";
import { memo } from "preact/compat";

import type { ChatMessage } from "../core/chat-message";
import { copyText } from "../core/desktop-actions";
import { Avatar } from "./Avatar";
import { Bubble } from "./Bubble";
import { ContextMenu, type ContextMenuItem } from "./ContextMenu";
import { EntryBoundary } from "./EntryBoundary";
import { IconMessageQuote } from "./icons";
import { CodeCopyContext } from "./markdown/CodeCopyButton";
import { useRunning } from "./lib/use-running";
import { MarkdownView } from "./markdown/MarkdownView";
import { MessageFooter } from "./MessageFooter";
import { WaitingDots } from "./WaitingDots";

interface MessageBoxProps {
  entry: ChatMessage;
  /** Whether the entry is the last of the list. */
  last: boolean;
  ask: (entry: ChatMessage) => void;
  remove: (entry: ChatMessage) => void;
  stop: (entry: ChatMessage) => void;
  /** Present only on the last answer when it follows a user entry. */
  regenerate?: (entry: ChatMessage) => void;
}

const kNoItems: readonly ContextMenuItem[] = [];

const kBox =
  "prose dark:prose-invert max-w-none select-text rounded-2xl p-4 shadow-stepped [overflow-wrap:anywhere]";
const kColours = {
  normal:
    "bg-neutral-100 hover:bg-neutral-50 dark:bg-neutral-900 dark:hover:bg-neutral-950",
  error: "bg-red-900 hover:bg-red-800 text-white",
};

function EntryText({ entry }: { entry: ChatMessage }) {
  if (entry.state === "error")
    return <div class="whitespace-pre-wrap">{entry.status}</div>;
  if (entry.role === "user")
    return <div class="whitespace-pre-wrap">{entry.content}</div>;
  if (entry.state === "await") return <WaitingDots />;
  return (
    <CodeCopyContext.Provider value={copyText}>
      <MarkdownView content={entry.content} />
    </CodeCopyContext.Provider>
  );
}

function MessageBoxView({
  entry,
  last,
  ask,
  remove,
  stop,
  regenerate,
}: MessageBoxProps) {
  const failed = entry.state === "error";
  const streaming = entry.state === "await" || entry.state === "chunk";
  // An answer keeps streaming after the chunk that said "stop", until the stream ends.
  const running = useRunning(
    entry.created,
    entry.role === "assistant" && !failed,
  );
  // An error entry's menu opens empty: it is removed only with the entries around it.
  const items: readonly ContextMenuItem[] = failed
    ? kNoItems
    : [
        {
          label: "Delete the message",
          icon: IconTrash,
          action: () => remove(entry),
        },
        {
          label: "Delete everything below",
          icon: IconMessageQuote,
          action: () => ask(entry),
        },
        ...(streaming && running
          ? [
              {
                label: "Stop generating",
                icon: IconSquare,
                action: () => stop(entry),
              },
            ]
          : []),
        {
          label: "Copy",
          icon: IconCopy,
          action: () => void copyText(entry.content),
        },
        ...(regenerate && !running
          ? [
              {
                label: "Regenerate",
                icon: IconRefresh,
                action: () => regenerate(entry),
              },
            ]
          : []),
      ];
  return (
    <div
      data-created={entry.created}
      data-role={entry.role}
      data-state={entry.state}
    >
      <Bubble
        avatar={entry.role === "assistant" ? <Avatar last={last} /> : null}
        content={
          <ContextMenu
            items={items}
            class={`${kBox} ${failed ? kColours.error : kColours.normal}`}
            data-entry-text
          >
            <EntryText entry={entry} />
          </ContextMenu>
        }
        footer={<MessageFooter entry={entry} timeOnly={failed} />}
      />
    </div>
  );
}

function ContainedMessageBox(props: MessageBoxProps) {
  return (
    <EntryBoundary entry={props.entry} remove={props.remove}>
      <MessageBoxView {...props} />
    </EntryBoundary>
  );
}

/**
 * One conversation entry; a failure while drawing it shows a note in its place and leaves the
 * other entries be. The store hands out the same frozen object for an entry that did not
 * change, so comparing by identity keeps every untouched entry's tree (and its parsed
 * Markdown) as it is while an answer streams.
 */
export const MessageBox = memo(ContainedMessageBox);
