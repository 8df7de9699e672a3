import type { JSX } from "preact";
import { useState } from "preact/hooks";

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
 * The text area of the bottom row; its send key hands the text over as typed. A paste or an
 * insertion that would make the text longer than a message may be is refused at once, with a
 * line above the field saying why, before the field lays it out.
 */
export function Composer({ onSend, onTyping, shiftSends }: ComposerProps) {
  const [text, setText] = useState("");
  const [refusal, setRefusal] = useState<string | null>(null);

  /** Refuses `event` when `inserted` more characters would pass the limit. */
  const refuseOverLimit = (
    event: Event & { currentTarget: HTMLTextAreaElement },
    inserted: number,
  ) => {
    const length = lengthAfterInsert(event.currentTarget, inserted);
    if (length <= COMPOSER_LIMITS.maxChars) return;
    event.preventDefault();
    setRefusal(COMPOSER_MESSAGES.tooLong(length));
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLTextAreaElement>) => {
    if (!isSendPress(event, shiftSends)) return;
    event.preventDefault();
    event.stopPropagation();
    const typed = event.currentTarget.value;
    if (typed === "") return;
    onSend(typed);
    setText("");
  };

  return (
    <div class="relative flex flex-col">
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
        class="h-full w-full resize-none scroll-p-4 border-0 bg-transparent px-4 pb-4 pt-1 font-serif text-xl [outline:none] placeholder:text-[#9ca3af] dark:placeholder:text-neutral-50/20"
        placeholder="Enter message here..."
        value={text}
        onPaste={(event) =>
          refuseOverLimit(
            event,
            event.clipboardData?.getData("text/plain").length ?? 0,
          )
        }
        onBeforeInput={(event) =>
          refuseOverLimit(event, event.data?.length ?? 0)
        }
        onInput={(event) => {
          setText(event.currentTarget.value);
          setRefusal(null);
          onTyping();
        }}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}
