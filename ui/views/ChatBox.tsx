import { IconFileExport, IconHistory } from "@tabler/icons-preact";
import { useEffect, useMemo, useRef } from "preact/hooks";

import type { ChatMessage } from "../core/chat-message";
import { exportConversation } from "../core/desktop-actions";
import { ContextMenu } from "./ContextMenu";
import { useDrawnRange } from "./lib/use-drawn-range";
import { MessageBox } from "./MessageBox";

interface ChatBoxProps {
  messages: readonly ChatMessage[];
  onClearMessage: () => void;
  ask: (entry: ChatMessage) => void;
  remove: (entry: ChatMessage) => void;
}

/**
 * The conversation, oldest entry first, kept scrolled to its end. Only the newest entries are
 * drawn at first; older ones come in above as the user scrolls up. A right-click outside the
 * entries' content boxes offers "Clear History" and "Export conversation…".
 */
export function ChatBox({
  messages,
  onClearMessage,
  ask,
  remove,
}: ChatBoxProps) {
  const area = useRef<HTMLDivElement>(null);
  const { first, onScroll } = useDrawnRange(messages, area);

  // Every entry's view keeps the same two callbacks for the whole run, whatever the caller
  // passes, so that an unchanged entry is never drawn again because a callback changed.
  const latest = useRef({ ask, remove, onClearMessage, messages });
  latest.current = { ask, remove, onClearMessage, messages };
  const stable = useMemo(
    () => ({
      ask: (entry: ChatMessage) => latest.current.ask(entry),
      remove: (entry: ChatMessage) => latest.current.remove(entry),
      listItems: [
        {
          label: "Clear History",
          icon: IconHistory,
          action: () => latest.current.onClearMessage(),
        },
        {
          label: "Export conversation…",
          icon: IconFileExport,
          action: () => void exportConversation(latest.current.messages),
        },
      ],
    }),
    [],
  );

  useEffect(() => {
    const element = area.current!;
    element.scrollTo({ top: element.scrollHeight, behavior: "smooth" });
  }, [messages]);

  return (
    <div
      ref={area}
      class="min-h-0 overflow-y-auto overflow-x-hidden scroll-smooth [overflow-anchor:none]"
      onScroll={onScroll}
      data-chat-box
    >
      <ContextMenu items={stable.listItems} class="flex min-h-full flex-col">
        {messages.slice(first).map((entry, index) => (
          <MessageBox
            key={entry.created}
            entry={entry}
            last={first + index === messages.length - 1}
            ask={stable.ask}
            remove={stable.remove}
          />
        ))}
      </ContextMenu>
    </div>
  );
}
