import { IconBrandOpenai } from "@tabler/icons-preact";
import type { JSX } from "preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";

import { findPreset, preset } from "../core/presets";
import { Card } from "./Card";
import { focusFirstIn } from "./lib/focusable";
import { listOffset } from "./lib/placement";
import { useDismiss } from "./lib/use-dismiss";
import { MenuItem } from "./MenuItem";

interface PopupProps {
  /** The stored model id (or the composer's default for it). */
  model: string | undefined;
  onChoose: (id: string) => void;
}

/**
 * The model menu: the current model's name, and above it on a click the list of presets.
 * Closed, the list is parked out of sight, out of the Tab order and the accessibility tree;
 * opened from the keyboard, it takes the focus on the stored model's row.
 */
export function Popup({ model, onChoose }: PopupProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState<number | null>(null);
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
    const right = wrapper.current!.getBoundingClientRect().right;
    setOffset(listOffset(right, list.current!.offsetWidth, window.innerWidth));
  };

  const current = model === undefined ? undefined : findPreset(model);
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
        {current?.name ?? "Unknown model"}
      </button>
      <div
        ref={list}
        data-open={open}
        inert={!open}
        class={`absolute bottom-[calc(100%+0.5rem)] ${open ? "z-20" : "invisible -z-10"}`}
        style={{ left: open ? `${offset}px` : "-9999px" }}
      >
        <Card role="menu" parked={!open} class="min-w-[14rem]">
          {preset.map((row) => (
            <MenuItem
              key={row.id}
              label={row.name}
              selected={row.id === model}
              onChoose={() => {
                onChoose(row.id);
                close();
              }}
            />
          ))}
        </Card>
      </div>
    </div>
  );
}
