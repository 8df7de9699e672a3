import { memo } from "preact/compat";
import { useEffect, useState } from "preact/hooks";

import { useConversation } from "../core/use-conversation";
import { startUpdateFlowOnce } from "../update/start";
import { ChatBox } from "./ChatBox";
import { EnterBox } from "./EnterBox";
import { fitsFirstFrame } from "./lib/first-frame";
import { useAfterFirstPaint } from "./lib/use-after-first-paint";
import { StatusBar } from "./StatusBar";
import { StoreNotice } from "./StoreNotice";

// The conversation changes at every streamed chunk; the title bar, the store's notice and the
// composer depend on none of it (the composer's callbacks are the same for the whole run, its
// totals change once per answer), so they are left as drawn.
const StillStatusBar = memo(StatusBar);
const StillEnterBox = memo(EnterBox);
const StillStoreNotice = memo(StoreNotice);

/**
 * The top-level view, drawn once into the document's root: the title bar, the conversation,
 * the status strip and the composer, one grid row each; over the title bar, the line shown while
 * the store could not be read.
 */
export function App() {
  const {
    messages,
    stats,
    onSend,
    onTyping,
    remove,
    ask,
    onClearMessage,
    stop,
    regenerate,
  } = useConversation();

  // The update check runs in the background; nothing waits for it.
  useEffect(() => startUpdateFlowOnce(), []);
  const painted = useAfterFirstPaint();
  // Decided once, on the first draw: afterwards the window has painted anyway.
  const [withFirstFrame] = useState(() => fitsFirstFrame(messages));
  const entriesShown = painted || withFirstFrame;

  return (
    <main class="relative grid h-full w-full grid-rows-[1.6rem_minmax(0,1fr)_3rem_8rem] overflow-hidden text-[#141414] dark:text-white">
      <StillStatusBar />
      {entriesShown ? (
        <ChatBox
          messages={messages}
          onClearMessage={onClearMessage}
          ask={ask}
          remove={remove}
          stop={stop}
          regenerate={regenerate}
        />
      ) : (
        <div />
      )}
      <StillEnterBox onSend={onSend} onTyping={onTyping} stats={stats} />
      <StillStoreNotice />
    </main>
  );
}
