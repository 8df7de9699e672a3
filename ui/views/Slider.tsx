import { formatHundredths } from "./lib/format";

interface SliderProps {
  value: number;
  onChange: (value: number) => void;
}

const kMin = 0.01;
const kMax = 2;

/** The temperature slider: 0.01 to 2 in hundredths, its value written beside it. */
export function Slider({ value, onChange }: SliderProps) {
  const filled = ((value - kMin) / (kMax - kMin)) * 100;
  return (
    <div class="flex select-none items-center gap-2">
      <input
        type="range"
        min={kMin}
        max={kMax}
        step={0.01}
        value={value}
        aria-label="Temperature"
        class="slider h-2 min-w-0 flex-1 cursor-pointer appearance-none rounded-full bg-neutral-200 dark:bg-neutral-700"
        style={{ "--filled": `${filled}%` }}
        onInput={(event) =>
          onChange(Math.round(Number(event.currentTarget.value) * 100) / 100)
        }
      />
      <span class="min-w-[2rem]" data-slider-value>
        {formatHundredths(value)}
      </span>
    </div>
  );
}
