import { IconX } from "@tabler/icons-preact";
import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useLayoutEffect } from "preact/hooks";

import { holdAnimations } from "./LottiePlayer";

interface ModalProps {
  open: boolean;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * The dialog frame: a layer over the whole window (the title bar stays above it) that blurs
 * what lies behind it (the style sheet's `data-modal-open` rule), its content centred, closed
 * by its close control or by Escape anywhere in the window.
 * Nothing of it exists while it is closed.
 */
export function Modal({ open, onClose, children }: ModalProps) {
  // What lies behind is blurred by the style sheet while this mark is set; set in the same
  // frame as the layer appears and goes.
  useLayoutEffect(() => {
    if (!open) return;
    document.body.toggleAttribute("data-modal-open", true);
    return () => document.body.toggleAttribute("data-modal-open", false);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    holdAnimations(true);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      holdAnimations(false);
    };
  }, [open, onClose]);

  if (!open) return null;
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      class="fixed inset-0 z-10 flex items-center justify-center rounded-xl bg-[#141414]/10"
      data-modal
    >
      <button
        type="button"
        aria-label="Close"
        class="absolute right-6 top-12 z-20 flex scale-125 flex-col items-center text-white/50"
        onClick={onClose}
        data-modal-close
      >
        <IconX class="h-12 w-12" />
        <span class="text-sm">ESC</span>
      </button>
      <div class="relative z-20">{children}</div>
    </div>,
    document.body,
  );
}
