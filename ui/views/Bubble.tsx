import type { ComponentChildren } from "preact";

interface BubbleProps {
  /** The avatar slot's content; the slot keeps its place when empty. */
  avatar?: ComponentChildren;
  /** The content box, with its own menu. */
  content: ComponentChildren;
  footer: ComponentChildren;
}

/** One entry's row: the avatar, then its content box above its footer. */
export function Bubble({ avatar, content, footer }: BubbleProps) {
  return (
    <div class="flex items-start justify-start gap-6 p-4">
      <div class="h-14 w-14 shrink-0">{avatar}</div>
      <div class="flex min-w-0 flex-1 flex-col items-start gap-1">
        {content}
        {footer}
      </div>
    </div>
  );
}
