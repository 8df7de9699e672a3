/** The thin line between the sections of a menu. */
export function MenuDivider() {
  return (
    <div role="separator" class="mx-2 my-1 h-px shrink-0 bg-neutral-400/30" />
  );
}
