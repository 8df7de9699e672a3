import { IconBrandOpenai } from "@tabler/icons-preact";
import { useCallback, useRef, useState } from "preact/hooks";

import { findPreset, preset } from "../core/presets";
import { Card } from "./Card";
import { listOffset } from "./lib/placement";
import { useOutsidePress } from "./lib/use-outside-press";
import { MenuItem } from "./MenuItem";

interface PopupProps {
  /** The stored model id (or the composer's default for it). */
  model: string | undefined;
  onChoose: (id: string) => void;
}

/** The model menu: the current model's name, and above it on a click the list of presets. */
export function Popup({ model, onChoose }: PopupProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState<number | null>(null);
  const close = useCallback(() => setOffset(null), []);
  useOutsidePress(wrapper, offset !== null, close);

  const toggle = () => {
    if (offset !== null) return close();
    const right = wrapper.current!.getBoundingClientRect().right;
    setOffset(listOffset(right, list.current!.offsetWidth, window.innerWidth));
  };

  const current = model === undefined ? undefined : findPreset(model);
  const open = offset !== null;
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
        class={`absolute bottom-[calc(100%+0.5rem)] ${open ? "z-20" : "-z-10"}`}
        style={{ left: open ? `${offset}px` : "-9999px" }}
      >
        <Card role="menu" class="min-w-[14rem]">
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
