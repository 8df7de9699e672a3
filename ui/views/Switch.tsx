interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
}

/**
 * An on/off switch: a click anywhere on the track flips it. The check box under it is
 * invisible, so the track shows the keyboard's focus, with the engine's own focus ring.
 */
export function Switch({ checked, onChange, label }: SwitchProps) {
  return (
    <label class="relative inline-flex h-8 w-14 shrink-0 cursor-pointer">
      <input
        type="checkbox"
        class="peer absolute h-0 w-0 opacity-0"
        aria-label={label}
        checked={checked}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
      <span
        data-switch-track
        class="h-8 w-14 rounded-[16px] bg-[#e9e9eb] transition-all duration-200 ease-out peer-checked:bg-[#34c759] peer-focus-visible:[outline:auto_1px_-webkit-focus-ring-color]"
      />
      <span
        data-switch-knob
        class="absolute left-0 top-0 h-8 w-8 rounded-full bg-white shadow transition-all duration-200 ease-out peer-checked:translate-x-7"
      />
    </label>
  );
}
