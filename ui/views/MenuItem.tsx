interface MenuItemProps {
  label: string;
  /** The hover tip, for a label the list may cut short. */
  title?: string;
  selected: boolean;
  onChoose: () => void;
}

/**
 * One row of the model list; the stored model's row is marked in green. The dark appearance
 * takes lighter rows and a darker hover of the same hues, so that they read on the dark card.
 * A label too long for the list ends in an ellipsis.
 */
export function MenuItem({ label, title, selected, onChoose }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={selected}
      title={title}
      class={`flex items-center gap-2 whitespace-nowrap p-2 text-left text-base hover:bg-[#d1fae5] dark:hover:bg-[#064e3b] ${selected ? "text-[#34d399]" : "text-[#475569] dark:text-[#cbd5e1]"}`}
      onClick={onChoose}
    >
      <span class="min-w-0 truncate">{label}</span>
    </button>
  );
}
