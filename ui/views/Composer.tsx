import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";

import { onAbandonedSend, withReturnedText } from "../core/abandoned-sends";

import {
  COMPOSER_LIMITS,
  COMPOSER_MESSAGES,
  lengthAfterInsert,
} from "./lib/composer-limit";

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
 * puts its text back and says why in one line under the field, until the next send. A paste
 * that would make the text longer than a message may be is refused before the field takes it,
 * and any other change that would is undone before the field lays it out; a line over the
 * field says why.
 */
export function Composer({ onSend, onTyping, shiftSends }: ComposerProps) {
  const [text, setText] = useState("");
  const [notice, setNotice] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);

  useEffect(
    () =>
      onAbandonedSend(({ reason, text: returned }) => {
        setNotice(reason);
        if (returned !== undefined)
          setText((typed) => withReturnedText(returned, typed));
      }),
    [],
  );

  const onPaste = (event: JSX.TargetedClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = event.clipboardData?.getData("text/plain").length ?? 0;
    const length = lengthAfterInsert(event.currentTarget, pasted);
    if (length <= COMPOSER_LIMITS.maxChars) return;
    event.preventDefault();
    setRefusal(COMPOSER_MESSAGES.tooLong(length));
  };

  const onInput = (event: JSX.TargetedInputEvent<HTMLTextAreaElement>) => {
    const field = event.currentTarget;
    if (field.value.length > COMPOSER_LIMITS.maxChars) {
      const length = field.value.length;
      field.value = text;
      setRefusal(COMPOSER_MESSAGES.tooLong(length));
      return;
    }
    setText(field.value);
    setRefusal(null);
    onTyping();
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (!isSendPress(event, shiftSends)) return;
    event.preventDefault();
    event.stopPropagation();
    const typed = event.currentTarget.value;
    if (typed === "") return;
    setNotice(null);
    onSend(typed);
    setText("");
    setRefusal(null);
  };

  return (
    <div class="relative flex min-h-0 flex-col">
      {refusal !== null && (
        <p
          role="alert"
          class="absolute inset-x-4 bottom-2 rounded bg-red-900 px-2 py-1 text-sm text-white"
          data-composer-refusal
        >
          {refusal}
        </p>
      )}
      <textarea
        class="h-full min-h-0 w-full resize-none scroll-p-4 border-0 bg-transparent px-4 pb-4 pt-1 font-serif text-xl [outline:none] placeholder:text-[#9ca3af] dark:placeholder:text-neutral-50/20"
        placeholder="Enter message here..."
        value={text}
        onPaste={onPaste}
        onInput={onInput}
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
