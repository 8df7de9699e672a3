import { IconBrandOpenai } from "@tabler/icons-preact";
import { useCallback, useRef, useState } from "preact/hooks";

import { preset } from "../core/presets";
import { Card } from "./Card";
import { listOffset } from "./lib/placement";
import { useOutsidePress } from "./lib/use-outside-press";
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
 * the server's own models, and a field for any model id.
 */
export function Popup({ model, label, onChoose }: PopupProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState<number | null>(null);
  const [maxHeight, setMaxHeight] = useState<number | undefined>(undefined);
  const close = useCallback(() => setOffset(null), []);
  useOutsidePress(wrapper, offset !== null, close);

  const toggle = () => {
    if (offset !== null) return close();
    const { right, top } = wrapper.current!.getBoundingClientRect();
    setMaxHeight(top - kListGap - kTitleBarClearance);
    setOffset(listOffset(right, list.current!.offsetWidth, window.innerWidth));
  };
  const choose = (id: string) => {
    onChoose(id);
    close();
  };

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
        <span class="max-w-[16rem] truncate">{label}</span>
      </button>
      <div
        ref={list}
        data-open={open}
        class={`absolute bottom-[calc(100%+0.5rem)] ${open ? "z-20" : "-z-10"}`}
        style={{ left: open ? `${offset}px` : "-9999px" }}
      >
        <Card
          role="menu"
          class="w-[22rem]"
          style={{ maxHeight: open ? `${maxHeight}px` : undefined }}
        >
          {preset.map((row) => (
            <MenuItem
              key={row.id}
              label={row.name}
              selected={row.id === model}
              onChoose={() => choose(row.id)}
            />
          ))}
          <ServerModelRows open={open} model={model} onChoose={choose} />
          <ModelIdField open={open} onTake={choose} onLeave={close} />
        </Card>
      </div>
    </div>
  );
}
