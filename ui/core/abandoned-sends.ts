// Sends given up before anything was stored, told to the composer: it shows why under its
// field and takes back the text that was not sent.

/** What the composer is told of a send that was given up. */
export interface SendNotice {
  /** One line saying why. */
  reason: string;
  /** The text to put back into the field; absent when it is back in the conversation. */
  text?: string;
}

type NoticeListener = (notice: SendNotice) => void;

const listeners = new Set<NoticeListener>();

/** Tells every listener that a send was given up. */
export function announceAbandonedSend(notice: SendNotice): void {
  for (const listener of [...listeners]) listener(notice);
}

/** Calls `listener` for every send given up from now on; returns the function that stops it. */
export function onAbandonedSend(listener: NoticeListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * The composer's text once `returned` (the text of a send given up) is back: in front of what
 * was typed since, on a line of its own, so that neither is lost.
 */
export function withReturnedText(returned: string, typed: string): string {
  return typed === "" ? returned : `${returned}\n${typed}`;
}
