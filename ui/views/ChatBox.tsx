import { IconFileExport, IconHistory } from "@tabler/icons-preact";
import { useEffect, useLayoutEffect, useMemo, useRef } from "preact/hooks";

import type { ChatMessage } from "../core/chat-message";
import { exportConversation } from "../core/desktop-actions";
import { lastExchange } from "../core/editing";
import { stopNewest } from "../core/running-sends";
import { ContextMenu } from "./ContextMenu";
import { FindBar } from "./FindBar";
import { useDrawnRange } from "./lib/use-drawn-range";
import { useFind } from "./lib/use-find";
import { useListKeys } from "./lib/use-list-keys";
import { MessageBox } from "./MessageBox";

interface ChatBoxProps {
  messages: readonly ChatMessage[];
  onClearMessage: () => void;
  ask: (entry: ChatMessage) => void;
  remove: (entry: ChatMessage) => void;
  /** "Stop generating" on a streaming answer. */
  stop: (entry: ChatMessage) => void;
  /** "Regenerate" on the last answer. */
  regenerate: (entry: ChatMessage) => void;
}

/**
 * The conversation, oldest entry first, kept scrolled to its end. Only the newest entries are
 * drawn at first; older ones come in above as the user scrolls up. A right-click outside the
 * entries' content boxes offers "Clear History" and "Export conversation…". Ctrl+F finds text in the
 * whole conversation; Ctrl+. stops the newest streaming answer.
 */
export function ChatBox({
  messages,
  onClearMessage,
  ask,
  remove,
  stop,
  regenerate,
}: ChatBoxProps) {
  const area = useRef<HTMLDivElement>(null);
  const { first, onScroll, drawFrom } = useDrawnRange(messages, area);
  const find = useFind({ messages, area, first, drawFrom });
  useListKeys({
    onFind: find.show,
    onStop: () => void stopNewest(),
    onCloseFind: find.open ? find.close : undefined,
  });

  // Every entry's view keeps the same two callbacks for the whole run, whatever the caller
  // passes, so that an unchanged entry is never drawn again because a callback changed.
  const latest = useRef({
    ask,
    remove,
    onClearMessage,
    stop,
    regenerate,
    messages,
  });
  latest.current = { ask, remove, onClearMessage, stop, regenerate, messages };
  const stable = useMemo(
    () => ({
      ask: (entry: ChatMessage) => latest.current.ask(entry),
      remove: (entry: ChatMessage) => latest.current.remove(entry),
      stop: (entry: ChatMessage) => latest.current.stop(entry),
      regenerate: (entry: ChatMessage) => latest.current.regenerate(entry),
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

  // The first frame shows the end of the conversation; the glide below then has nothing to do.
  useLayoutEffect(() => {
    const element = area.current!;
    element.scrollTo({ top: element.scrollHeight, behavior: "instant" });
  }, []);
  useEffect(() => {
    const element = area.current!;
    element.scrollTo({ top: element.scrollHeight, behavior: "smooth" });
  }, [messages]);

  const regenerable = useMemo(
    () => lastExchange(messages)?.answer.created,
    [messages],
  );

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
            stop={stable.stop}
            regenerate={
              entry.created === regenerable ? stable.regenerate : undefined
            }
          />
        ))}
      </ContextMenu>
      {find.open && (
        <FindBar
          query={find.query}
          countText={find.countText}
          canStep={find.canStep}
          focusRequest={find.focusRequest}
          onQuery={find.search}
          onNext={find.next}
          onPrevious={find.previous}
          onClose={find.close}
        />
      )}
    </div>
  );
}
