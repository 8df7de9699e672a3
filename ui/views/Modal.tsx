import { IconX } from "@tabler/icons-preact";
import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useLayoutEffect, useRef } from "preact/hooks";

import { useFocusHold } from "./lib/use-focus-hold";
import { holdAnimations } from "./LottiePlayer";

interface ModalProps {
  open: boolean;
  /** The dialog's accessible name. */
  label: string;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * The dialog frame: a layer over the whole window (the title bar stays above it) that blurs
 * what lies behind it (the style sheet's `data-modal-open` rule), its content centred, closed
 * by its close control or by Escape anywhere in the window. While open it holds the keyboard's
 * focus; nothing of it exists while it is closed.
 */
export function Modal({ open, label, onClose, children }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useFocusHold(dialog, open);
  // What lies behind is blurred by the style sheet while this mark is set; set in the same
  // frame as the layer appears and goes.
  useLayoutEffect(() => {
    if (!open) return;
    document.body.toggleAttribute("data-modal-open", true);
    return () => document.body.toggleAttribute("data-modal-open", false);
  }, [open]);

  // In the commit that opens the dialog, not after the next paint: an Escape pressed before
  // that paint would otherwise go unseen and leave the dialog open.
  useLayoutEffect(() => {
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
      ref={dialog}
      role="dialog"
      aria-modal="true"
      aria-label={label}
      tabIndex={-1}
      class="fixed inset-0 z-10 flex items-center justify-center rounded-xl bg-[#141414]/10 outline-none"
      data-modal
    >
      <button
        type="button"
        aria-label="Close, ESC"
        class="absolute right-6 top-12 z-20 flex scale-125 flex-col items-center text-white/50"
        onClick={onClose}
        data-modal-close
      >
        <IconX class="h-12 w-12" aria-hidden="true" />
        <span class="text-sm">ESC</span>
      </button>
      <div class="relative z-20">{children}</div>
    </div>,
    document.body,
  );
}
