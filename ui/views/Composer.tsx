import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";

import { onAbandonedSend, withReturnedText } from "../core/abandoned-sends";

interface ComposerProps {
  onSend: (text: string) => void;
  /** Called at every change of the text by the user. */
  onTyping: () => void;
  /** Shift+Enter sends (and Enter breaks the line) instead of the other way round. */
  shiftSends: boolean;
}

/** Whether a key press sends: Enter, with Shift exactly when Shift is the send key. */
export function isSendPress(
  event: KeyboardEvent,
  shiftSends: boolean,
): boolean {
  // Enter that confirms an input method's composition belongs to the composition.
  if (event.key !== "Enter" || event.isComposing) return false;
  return event.shiftKey === shiftSends;
}

/**
 * The text area of the bottom row; its send key hands the text over as typed. A send given up
 * puts its text back and says why in one line under the field, until the next send.
 */
export function Composer({ onSend, onTyping, shiftSends }: ComposerProps) {
  const [text, setText] = useState("");
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(
    () =>
      onAbandonedSend(({ reason, text: returned }) => {
        setNotice(reason);
        if (returned !== undefined)
          setText((typed) => withReturnedText(returned, typed));
      }),
    [],
  );

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (!isSendPress(event, shiftSends)) return;
    event.preventDefault();
    event.stopPropagation();
    const typed = event.currentTarget.value;
    if (typed === "") return;
    setNotice(null);
    onSend(typed);
    setText("");
  };

  return (
    <div class="flex min-h-0 flex-col">
      <textarea
        class="h-full min-h-0 w-full resize-none scroll-p-4 border-0 bg-transparent px-4 pb-4 pt-1 font-serif text-xl [outline:none] placeholder:text-[#9ca3af] dark:placeholder:text-neutral-50/20"
        placeholder="Enter message here..."
        value={text}
        onInput={(event) => {
          setText(event.currentTarget.value);
          onTyping();
        }}
        onKeyDown={onKeyDown}
      />
      {notice !== null && (
        <p
          class="shrink-0 truncate px-4 pb-2 text-xs text-red-700 dark:text-red-400"
          title={notice}
          role="alert"
          data-send-notice
        >
          {notice}
        </p>
      )}
    </div>
  );
}
