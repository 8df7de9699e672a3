interface MenuItemProps {
  label: string;
  selected: boolean;
  onChoose: () => void;
}

/**
 * One row of the model list; the stored model's row is marked in green. The dark appearance
 * takes lighter rows and a darker hover of the same hues, so that they read on the dark card.
 */
export function MenuItem({ label, selected, onChoose }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={selected}
      class={`flex items-center gap-2 whitespace-nowrap p-2 text-left text-base hover:bg-[#d1fae5] dark:hover:bg-[#064e3b] ${selected ? "text-[#34d399]" : "text-[#475569] dark:text-[#cbd5e1]"}`}
      onClick={onChoose}
    >
      {label}
    </button>
  );
}
