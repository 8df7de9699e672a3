import { IconBrandOpenai } from "@tabler/icons-preact";
import type { JSX } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

import { preset } from "../core/presets";
import { Card } from "./Card";
import { focusFirstIn } from "./lib/focusable";
import { listOffset } from "./lib/placement";
import { useDismiss } from "./lib/use-dismiss";
import { MenuItem } from "./MenuItem";
import { ModelIdField } from "./ModelIdField";
import { ServerModelRows } from "./ServerModelRows";

interface PopupProps {
  /** The stored model id (or the composer's default for it). */
  model: string | undefined;
  /** What the trigger shows for it. */
  label: string;
  onChoose: (id: string) => void;
}

// The list hangs above the strip and keeps clear of the title bar; what does not fit scrolls.
const kListGap = 8;
const kTitleBarClearance = 40;

/**
 * The model menu: the current model's name, and above it on a click the list: the presets,
 * the server's own models, and a field for any model id. Closed, the list is parked out of
 * sight, out of the Tab order and the accessibility tree; opened from the keyboard, it takes
 * the focus on the stored model's row.
 */
export function Popup({ model, label, onChoose }: PopupProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState<number | null>(null);
  const [maxHeight, setMaxHeight] = useState<number | undefined>(undefined);
  const takesFocus = useRef(false);
  const close = useCallback(() => setOffset(null), []);
  const open = offset !== null;
  useDismiss(wrapper, open, close);

  useLayoutEffect(() => {
    if (open && takesFocus.current) {
      focusFirstIn(list.current!, '[aria-checked="true"]');
    }
  }, [open]);

  const toggle = (event: JSX.TargetedMouseEvent<HTMLButtonElement>) => {
    if (open) return close();
    // A click made with Enter or Space has no pointer behind it.
    takesFocus.current = event.detail === 0;
    const { right, top } = wrapper.current!.getBoundingClientRect();
    setMaxHeight(top - kListGap - kTitleBarClearance);
    setOffset(listOffset(right, list.current!.offsetWidth, window.innerWidth));
  };
  const choose = (id: string) => {
    onChoose(id);
    close();
  };

  return (
    <div ref={wrapper} class="relative flex">
      <button
        type="button"
        title="Current language model"
        class="flex items-center gap-0.5 text-xs"
        onClick={toggle}
        data-model-menu
      >
        <IconBrandOpenai class="h-4 w-4" />
        <span class="max-w-[16rem] truncate">{label}</span>
      </button>
      <div
        ref={list}
        data-open={open}
        inert={!open}
        class={`absolute bottom-[calc(100%+0.5rem)] ${open ? "z-20" : "invisible -z-10"}`}
        style={{ left: open ? `${offset}px` : "-9999px" }}
      >
        {/* Fields sit beside the menus, not in them: a menu holds only its items. */}
        <Card
          role="dialog"
          aria-label="Models"
          parked={!open}
          class="w-[22rem]"
          style={{ maxHeight: open ? `${maxHeight}px` : undefined }}
          data-model-card
        >
          <div role="menu" aria-label="Presets" class="flex shrink-0 flex-col">
            {preset.map((row) => (
              <MenuItem
                key={row.id}
                label={row.name}
                selected={row.id === model}
                onChoose={() => choose(row.id)}
              />
            ))}
          </div>
          <ServerModelRows open={open} model={model} onChoose={choose} />
          <ModelIdField open={open} onTake={choose} onLeave={close} />
        </Card>
      </div>
    </div>
  );
}
