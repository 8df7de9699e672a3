import type { ComponentChildren } from "preact";

/** The look every settings input shares. */
export const kInputClass =
  "rounded bg-[#f5f6f9] p-2 font-mono text-base text-gray-700 [outline:none] dark:bg-neutral-700 dark:text-white";

interface SettingFieldProps {
  label: string;
  /** Shown at the end of the label's row. */
  aside?: ComponentChildren;
  children: ComponentChildren;
}

/** A labelled field of the settings dialog. */
export function SettingField({ label, aside, children }: SettingFieldProps) {
  return (
    <label class="flex flex-col gap-2 py-2">
      <span class="flex items-center justify-between gap-4 text-sm text-gray-900 dark:text-white">
        {label}
        {aside}
      </span>
      {children}
    </label>
  );
}
