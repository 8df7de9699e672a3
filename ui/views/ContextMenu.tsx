import type { Icon } from "@tabler/icons-preact";
import type { ComponentChildren, JSX } from "preact";
import { createPortal } from "preact/compat";

import { Card } from "./Card";
import { useFloating, type Placement } from "./lib/floating";
import { menuLeft } from "./lib/placement";

/** One row of a context menu. */
export interface ContextMenuItem {
  /** The row's text, also its key. */
  label: string;
  icon: Icon;
  action: () => void;
}

interface ContextMenuProps extends JSX.HTMLAttributes<HTMLDivElement> {
  items: readonly ContextMenuItem[];
  children?: ComponentChildren;
}

// At the pointer, or pulled back 16 px inside the window's right edge; the top never moves.
const placeAtPointer: Placement = ({ x, y }, width) => ({
  left: menuLeft(x, width, window.innerWidth),
  top: y,
});

const swallow = (event: Event) => {
  event.preventDefault();
  event.stopPropagation();
};

/**
 * Wraps its children in a right-click target that opens a menu of `items` at the pointer. The
 * click goes no further, so a menu inside another target never opens together with it. The
 * menu is drawn from its first opening on (a long conversation has one target per entry).
 */
export function ContextMenu({ items, children, ...target }: ContextMenuProps) {
  const menu = useFloating(placeAtPointer);

  const onContextMenu = (event: JSX.TargetedMouseEvent<HTMLDivElement>) => {
    swallow(event);
    menu.open({ x: event.clientX, y: event.clientY });
  };

  const choose = (item: ContextMenuItem) => {
    menu.close();
    item.action();
  };

  return (
    <div {...target} onContextMenu={onContextMenu}>
      {children}
      {menu.drawn &&
        createPortal(
          <div
            ref={menu.element}
            role="menu"
            data-context-menu
            data-open={menu.isOpen}
            class="fixed z-30 p-1 text-[#141414] dark:text-white"
            onContextMenu={swallow}
          >
            <Card parked={!menu.isOpen}>
              {items.map((item) => (
                <button
                  key={item.label}
                  type="button"
                  role="menuitem"
                  class="flex items-center gap-2 whitespace-nowrap p-2 text-left text-base leading-6 hover:text-[#34d399]"
                  onClick={() => choose(item)}
                >
                  <item.icon class="h-5 w-5 shrink-0" />
                  {item.label}
                </button>
              ))}
            </Card>
          </div>,
          document.body,
        )}
    </div>
  );
}
