import { useStoreReadFailure } from "../store";

/** The line shown while the stored values could not be read. */
export const STORE_UNREAD_NOTICE =
  "The stored conversation could not be read. It is kept, and shows as soon as it can be read.";

/** Why the store could not be read, as the host said it, for the line's tooltip. */
function reasonText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/**
 * One line over the top of the conversation while the stored values could not be read (a lock
 * held by another program, a disk without room): what the window shows is not what is stored.
 */
export function StoreNotice() {
  const failure = useStoreReadFailure();
  if (failure === null) return null;
  return (
    <p
      role="status"
      data-store-notice
      title={reasonText(failure)}
      class="pointer-events-auto absolute left-1/2 top-[2rem] z-40 max-w-[90%] -translate-x-1/2 truncate rounded-md bg-amber-100 px-3 py-1 text-sm text-amber-900 shadow dark:bg-amber-900 dark:text-amber-50"
    >
      {STORE_UNREAD_NOTICE}
    </p>
  );
}
