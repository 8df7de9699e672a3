import { useEffect, useState } from "preact/hooks";

import type { ChatMessage } from "../core/chat-message";
import { useConversation } from "../core/use-conversation";
import { formatTokenCount, formatTotalCost } from "../core/usage";
import { useReadOnlySetting } from "../store";
import { startUpdateFlowOnce } from "../update/start";

/** The top-level view, drawn once into the document's root element. */
export function App() {
  // The update check runs in the background; nothing waits for it.
  useEffect(() => startUpdateFlowOnce(), []);
  const { messages, stats, onSend } = useConversation();

  return (
    <main class="app">
      <header class="app-title-bar" data-drag-region>
        <span class="app-title" data-drag-region>
          Quillet
        </span>
      </header>
      <section class="app-body">
        {messages.map((message) => (
          <Entry key={message.created} message={message} />
        ))}
      </section>
      <footer>
        <span data-total="token">{formatTokenCount(stats.token)}</span>{" "}
        <span data-total="cost">{formatTotalCost(stats.cost)}</span>
        <Composer onSend={onSend} />
      </footer>
    </main>
  );
}

function Entry({ message }: { message: ChatMessage }) {
  return (
    <article
      data-created={message.created}
      data-role={message.role}
      data-state={message.state}
    >
      <p data-entry-text>
        {message.state === "error" ? message.status : message.content}
      </p>
    </article>
  );
}

function Composer({ onSend }: { onSend: (text: string) => void }) {
  const [text, setText] = useState("");
  const useShiftKey = useReadOnlySetting<boolean>("useShiftKey") === true;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" || event.isComposing) return;
    if (event.shiftKey !== useShiftKey) return;
    event.preventDefault();
    const typed = (event.currentTarget as HTMLTextAreaElement).value;
    if (typed === "") return;
    onSend(typed);
    setText("");
  };
  return (
    <textarea
      placeholder="Enter message here..."
      value={text}
      onInput={(event) => setText(event.currentTarget.value)}
      onKeyDown={onKeyDown}
    />
  );
}
