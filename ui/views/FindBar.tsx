import {
  IconChevronDown,
  IconChevronUp,
  IconSearch,
  IconX,
} from "@tabler/icons-preact";
import type { JSX } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

import { Card } from "./Card";

interface FindBarProps {
  query: string;
  /** "3 of 17", "No results", or empty. */
  countText: string;
  /** Whether there are matches to step through. */
  canStep: boolean;
  /** Grows each time the field is asked for (Ctrl+F), which focuses it and selects its text. */
  focusRequest: number;
  onQuery: (text: string) => void;
  onNext: () => void;
  onPrevious: () => void;
  onClose: () => void;
}

const kButton =
  "flex h-6 w-6 items-center justify-center rounded hover:text-[#34d399] disabled:opacity-40 disabled:hover:text-inherit";

/** The find field over the top right of the message list, with its count and its steps. */
export function FindBar({
  query,
  countText,
  canStep,
  focusRequest,
  onQuery,
  onNext,
  onPrevious,
  onClose,
}: FindBarProps) {
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    field.current?.focus({ preventScroll: true });
    field.current?.select();
  }, [focusRequest]);

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    if (event.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      if (event.shiftKey) onPrevious();
      else onNext();
    } else if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    }
  };

  return (
    <div
      class="fixed right-6 top-[2.1rem] z-[5] p-1 text-[#141414] dark:text-white"
      data-find
    >
      <Card>
        <div class="flex items-center gap-2 py-1.5 pl-3 pr-2 text-sm">
          <IconSearch class="h-4 w-4 shrink-0 text-neutral-500 dark:text-neutral-400" />
          <input
            ref={field}
            type="search"
            value={query}
            placeholder="Find in conversation"
            aria-label="Find in conversation"
            spellcheck={false}
            class="w-56 bg-transparent outline-none placeholder:text-neutral-400 dark:placeholder:text-neutral-500 [&::-webkit-search-cancel-button]:hidden"
            onInput={(event) => onQuery(event.currentTarget.value)}
            onKeyDown={onKeyDown}
          />
          <span
            class="min-w-[4.5rem] whitespace-nowrap text-right text-xs tabular-nums text-neutral-500 dark:text-neutral-400"
            aria-live="polite"
            data-find-count
          >
            {countText}
          </span>
          <button
            type="button"
            aria-label="Previous match"
            class={kButton}
            disabled={!canStep}
            onClick={onPrevious}
          >
            <IconChevronUp class="h-4 w-4" />
          </button>
          <button
            type="button"
            aria-label="Next match"
            class={kButton}
            disabled={!canStep}
            onClick={onNext}
          >
            <IconChevronDown class="h-4 w-4" />
          </button>
          <button
            type="button"
            aria-label="Close"
            class={kButton}
            onClick={onClose}
          >
            <IconX class="h-4 w-4" />
          </button>
        </div>
      </Card>
    </div>
  );
}
