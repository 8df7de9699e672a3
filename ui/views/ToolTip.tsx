import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";

import { fadeIn, kTooltipFadeMs } from "./lib/fade-in";

interface ToolTipProps {
  text: string;
  children: ComponentChildren;
}

/** Shows `text` centred above its children while the pointer is over them (or the tip). */
export function ToolTip({ text, children }: ToolTipProps) {
  const [hovered, setHovered] = useState(false);
  const tip = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (hovered && tip.current) fadeIn(tip.current, kTooltipFadeMs);
  }, [hovered]);
  return (
    <div
      class="relative flex"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      {children}
      {hovered && (
        <div
          ref={tip}
          role="tooltip"
          class="absolute bottom-[calc(100%+0.5rem)] left-1/2 -translate-x-1/2 whitespace-nowrap rounded bg-[#f5f6f9] p-1 text-xs text-black shadow"
        >
          {text}
        </div>
      )}
    </div>
  );
}
