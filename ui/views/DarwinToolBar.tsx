import type { ComponentChildren } from "preact";

import {
  closeWindow,
  minimizeWindow,
  toggleMaximizeWindow,
} from "../host/window";
import { CloseGlyph, MaximizeGlyph, MinimizeGlyph } from "./WindowGlyphs";

interface WindowButtonProps {
  label: string;
  colors: string;
  onPress: () => Promise<unknown>;
  children: ComponentChildren;
}

function WindowButton({ label, colors, onPress, children }: WindowButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      class={`flex h-3 w-3 items-center justify-center rounded-full p-0 ${colors}`}
      onClick={() => void onPress().catch(() => {})}
    >
      {/* All three glyphs show as soon as the pointer is anywhere over the group. */}
      <span class="invisible flex group-hover:visible">{children}</span>
    </button>
  );
}

/** The close, minimise and maximise buttons at the title bar's left end. */
export function DarwinToolBar() {
  return (
    <div class="group absolute inset-y-0 left-0 flex items-center gap-2 px-2">
      <WindowButton
        label="Close"
        colors="bg-[#F45F57] text-[#A10B07]"
        onPress={closeWindow}
      >
        <CloseGlyph />
      </WindowButton>
      <WindowButton
        label="Minimize"
        colors="bg-[#F7BC2F] text-[#B3710D]"
        onPress={minimizeWindow}
      >
        <MinimizeGlyph />
      </WindowButton>
      <WindowButton
        label="Maximize"
        colors="bg-[#3CC53F] text-[#186200]"
        onPress={toggleMaximizeWindow}
      >
        <MaximizeGlyph />
      </WindowButton>
    </div>
  );
}
