import { useStoreReadFailure } from "../store";

/** The line shown while the stored values could not be read. */
export const STORE_UNREAD_NOTICE =
  "The stored conversation could not be read. It is kept; what you send now joins it once it can be read.";

/** Why the store could not be read, as the host said it, for the line's tooltip. */
function reasonText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/**
 * One line over the middle of the title bar (in place of the title, leaving the conversation
 * and the window buttons uncovered) while the stored values could not be read: a lock held by
 * another program, a disk without room. It moves the window as the bar does.
 */
export function StoreNotice() {
  const failure = useStoreReadFailure();
  if (failure === null) return null;
  return (
    <p
      role="status"
      data-store-notice
      data-drag-region
      title={reasonText(failure)}
      class="absolute inset-x-0 top-[0.2rem] z-50 mx-auto h-[1.2rem] w-fit max-w-[70%] truncate rounded-md bg-amber-100 px-3 text-xs leading-[1.2rem] text-amber-900 dark:bg-amber-900 dark:text-amber-50"
    >
      {STORE_UNREAD_NOTICE}
    </p>
  );
}
