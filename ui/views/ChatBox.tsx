import { IconHistory } from "@tabler/icons-preact";
import { useEffect, useMemo, useRef } from "preact/hooks";

import type { ChatMessage } from "../core/chat-message";
import { ContextMenu } from "./ContextMenu";
import { MessageBox } from "./MessageBox";

interface ChatBoxProps {
  messages: readonly ChatMessage[];
  onClearMessage: () => void;
  ask: (entry: ChatMessage) => void;
  remove: (entry: ChatMessage) => void;
}

/**
 * The conversation, oldest entry first, kept scrolled to its end. A right-click outside the
 * entries' content boxes offers "Clear History".
 */
export function ChatBox({
  messages,
  onClearMessage,
  ask,
  remove,
}: ChatBoxProps) {
  const area = useRef<HTMLDivElement>(null);

  // Every entry's view keeps the same two callbacks for the whole run, whatever the caller
  // passes, so that an unchanged entry is never drawn again because a callback changed.
  const latest = useRef({ ask, remove, onClearMessage });
  latest.current = { ask, remove, onClearMessage };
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
      class="min-h-0 overflow-y-auto overflow-x-hidden scroll-smooth"
      data-chat-box
    >
      <ContextMenu items={stable.listItems} class="flex min-h-full flex-col">
        {messages.map((entry, index) => (
          <MessageBox
            key={entry.created}
            entry={entry}
            last={index === messages.length - 1}
            ask={stable.ask}
            remove={stable.remove}
          />
        ))}
      </ContextMenu>
    </div>
  );
}
