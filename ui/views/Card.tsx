import type { ComponentChildren, JSX } from "preact";

interface CardProps extends JSX.HTMLAttributes<HTMLDivElement> {
  /** Closed and out of sight: nothing lies behind it to blur, and the blur costs every frame. */
  parked?: boolean;
  children?: ComponentChildren;
}

/** The translucent surface of menus, panels and the settings sections; callers add padding. */
export function Card({ parked, children, class: extra, ...rest }: CardProps) {
  return (
    <div
      class={`flex flex-col overflow-hidden rounded-lg bg-white/60 shadow ${parked ? "" : "backdrop-blur-lg"} dark:bg-[#141414]/50 ${extra ?? ""}`}
      {...rest}
    >
      {children}
    </div>
  );
}
