import type { ComponentChildren, JSX } from "preact";
import { createPortal } from "preact/compat";

import { Card } from "./Card";
import { useFloating, type Placement } from "./lib/floating";
import { kEdgeMargin, menuLeft } from "./lib/placement";

interface PopoverProps {
  /** What the trigger button shows. */
  trigger: ComponentChildren;
  /** The trigger's accessible name. */
  label: string;
  children: ComponentChildren;
}

// Its bottom edge 16 px above the pointer; sideways like a context menu.
const placeAbovePointer: Placement = ({ x, y }, width, height) => ({
  left: menuLeft(x, width, window.innerWidth),
  top: y - kEdgeMargin - height,
});

/**
 * A button that opens a panel above the pointer; a press anywhere outside closes it. Opened
 * from the keyboard, which gives no pointer, the panel stands above the button and takes the
 * focus.
 */
export function Popover({ trigger, label, children }: PopoverProps) {
  const panel = useFloating(placeAbovePointer);

  const onClick = (event: JSX.TargetedMouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    event.preventDefault();
    if (event.detail === 0) {
      const button = event.currentTarget.getBoundingClientRect();
      panel.open({ x: button.left, y: button.top }, true);
    } else {
      panel.open({ x: event.clientX, y: event.clientY });
    }
  };

  return (
    <>
      <button type="button" aria-label={label} class="flex" onClick={onClick}>
        {trigger}
      </button>
      {panel.drawn &&
        createPortal(
          <div
            ref={panel.element}
            data-open={panel.isOpen}
            class="fixed z-30 p-1 text-[#141414] dark:text-white"
          >
            <Card parked={!panel.isOpen} class="p-4">
              {children}
            </Card>
          </div>,
          document.body,
        )}
    </>
  );
}
