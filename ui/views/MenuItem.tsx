interface MenuItemProps {
  label: string;
  /** The hover tip, for a label the list may cut short. */
  title?: string;
  selected: boolean;
  onChoose: () => void;
}

/** One row of the model list; the stored model's row is marked in green. A label too long
 * for the list ends in an ellipsis. */
export function MenuItem({ label, title, selected, onChoose }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={selected}
      title={title}
      class={`flex items-center gap-2 whitespace-nowrap p-2 text-left text-base hover:bg-[#d1fae5] ${selected ? "text-[#34d399]" : "text-[#475569]"}`}
      onClick={onChoose}
    >
      <span class="min-w-0 truncate">{label}</span>
    </button>
  );
}
