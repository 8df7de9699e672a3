interface MenuItemProps {
  label: string;
  selected: boolean;
  onChoose: () => void;
}

/** One row of the model list; the stored model's row is marked in green. A label too long
 * for the list ends in an ellipsis. */
export function MenuItem({ label, selected, onChoose }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={selected}
      class={`flex items-center gap-2 whitespace-nowrap p-2 text-left text-base hover:bg-[#d1fae5] ${selected ? "text-[#34d399]" : "text-[#475569]"}`}
      onClick={onChoose}
    >
      <span class="min-w-0 truncate">{label}</span>
    </button>
  );
}
