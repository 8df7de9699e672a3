import type { ComponentChildren, JSX } from "preact";

interface CardProps extends JSX.HTMLAttributes<HTMLDivElement> {
  children?: ComponentChildren;
}

/** The translucent surface of menus, panels and the settings sections; callers add padding. */
export function Card({ children, class: extra, ...rest }: CardProps) {
  return (
    <div
      class={`flex flex-col overflow-hidden rounded-lg bg-white/60 shadow backdrop-blur-lg dark:bg-[#141414]/50 ${extra ?? ""}`}
      {...rest}
    >
      {children}
    </div>
  );
}
