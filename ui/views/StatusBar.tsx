import type { JSX } from "preact";

import { toggleMaximizeWindow } from "../host/window";
import { DarwinToolBar } from "./DarwinToolBar";

const kDragRegion = "data-drag-region";

// Only the bar and its title move or maximise the window; a double-click on a window button
// is two clicks on that button.
function onDoubleClick(event: JSX.TargetedMouseEvent<HTMLElement>) {
  const target = event.target as Element;
  if (!target.hasAttribute(kDragRegion)) return;
  void toggleMaximizeWindow().catch(() => {});
}

/**
 * The title bar: window buttons at the left, the title in the middle. It stays in reach while
 * the settings dialog holds the rest of the window inert.
 */
export function StatusBar() {
  return (
    <header
      data-drag-region
      data-above-overlays
      class="relative z-50 flex items-center justify-center text-sm text-neutral-950 dark:text-white"
      onDblClick={onDoubleClick}
    >
      <DarwinToolBar />
      <span data-drag-region>Quillet</span>
    </header>
  );
}
