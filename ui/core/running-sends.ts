// The sends whose answers are still coming, by the answer's `created`, so that the user can
// stop one ("Stop generating", Ctrl+.). A stopped answer ends as if its stream had ended: it
// keeps what arrived and is counted and priced, since the service bills what it generated.

import type { ChatMessage } from "./chat-message";

/** One running send, as the send flow holds it. */
export interface RunningSend {
  /** Aborts when the user stops the send; hand it to the request. */
  readonly signal: AbortSignal;
  /** Whether the user stopped it. */
  readonly stopped: boolean;
  /** Takes the send off the list; stopping it afterwards does nothing. */
  finish(): void;
}

const running = new Map<number, AbortController>();
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

/** Registers the send streaming the answer created at `created`. */
export function startRunning(created: number): RunningSend {
  const controller = new AbortController();
  running.set(created, controller);
  changed();
  return {
    signal: controller.signal,
    get stopped() {
      return controller.signal.aborted;
    },
    finish() {
      if (running.get(created) !== controller) return;
      running.delete(created);
      changed();
    },
  };
}

/** Stops the send of the answer created at `created`; false when none is running. */
export function stopAnswer(created: number): boolean {
  const controller = running.get(created);
  if (controller === undefined) return false;
  running.delete(created);
  controller.abort(new DOMException("Stopped by the user", "AbortError"));
  changed();
  return true;
}

/** Stops the newest running send (Ctrl+.); false when none is running. */
export function stopNewest(): boolean {
  const newest = Math.max(...running.keys());
  return Number.isFinite(newest) && stopAnswer(newest);
}

/** Whether the answer created at `created` is still streaming. */
export function isRunning(created: number): boolean {
  return running.has(created);
}

/** Calls `listener` whenever a send starts, stops or ends; returns the unsubscribe function. */
export function onRunningChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The answer as it stands when its stream is given up: a streaming state becomes "done"; a
 * state set by the service's last chunk ("length", or the content filter's "error") stays. */
export function stoppedAnswer(answer: ChatMessage): ChatMessage {
  return answer.state === "await" || answer.state === "chunk"
    ? { ...answer, state: "done" }
    : answer;
}
