// One kind of durable write with its own pace: at most one write in flight, the next at most
// `delayMs` behind the first change it carries, failures tried again with a growing pause.
// Each kind has a lane of its own, so a slow credential store or a call that never answers
// holds back only its own kind, never the conversation.

/** A failed write is tried again after this, doubling up to the cap while it keeps failing. */
const RETRY_CAP_MS = 8000;

export class WriteLane {
  readonly #delayMs: number;
  /** Writes what is pending; resolves true when the host took it. */
  readonly #write: () => Promise<boolean>;
  #timer: ReturnType<typeof setTimeout> | undefined;
  #timerDue = 0;
  #retryDelayMs: number;
  #running: Promise<void> = Promise.resolve();
  #queued: Promise<void> | undefined;

  constructor(delayMs: number, write: () => Promise<boolean>) {
    this.#delayMs = delayMs;
    this.#retryDelayMs = delayMs;
    this.#write = write;
  }

  /** A change was noted: it is written at most the lane's delay from now. */
  noteChange(): void {
    // A timer may fire late (a busy or throttled document); a change arriving after the due
    // time carries the write itself.
    if (this.#timer !== undefined && Date.now() >= this.#timerDue) {
      void this.flush();
      return;
    }
    this.#schedule(this.#delayMs);
  }

  /** Writes what is pending now, after the write in flight; resolves once it has been tried. */
  flush(): Promise<void> {
    this.#cancelTimer();
    if (this.#queued === undefined) {
      const queued = this.#running.then(async () => {
        this.#queued = undefined;
        if (await this.#write()) {
          this.#retryDelayMs = this.#delayMs;
        } else {
          this.#schedule(this.#retryDelayMs);
          this.#retryDelayMs = Math.min(this.#retryDelayMs * 2, RETRY_CAP_MS);
        }
      });
      this.#queued = queued;
      this.#running = queued;
    }
    return this.#queued;
  }

  #schedule(delayMs: number): void {
    const due = Date.now() + delayMs;
    if (this.#timer !== undefined && this.#timerDue <= due) return;
    this.#cancelTimer();
    this.#timerDue = due;
    this.#timer = setTimeout(() => {
      this.#timer = undefined;
      void this.flush();
    }, delayMs);
  }

  #cancelTimer(): void {
    if (this.#timer !== undefined) clearTimeout(this.#timer);
    this.#timer = undefined;
  }
}

/** A call the host did not answer in time: it may still land later, or never. */
export class NoAnswer extends Error {}

/** The host's answer to `call`, or a rejection once `deadlineMs` passed without one. */
export function answerWithin<T>(
  call: Promise<T>,
  deadlineMs: number,
): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () =>
        reject(
          new NoAnswer(
            `the host did not answer within ${Math.round(deadlineMs / 1000)} s`,
          ),
        ),
      deadlineMs,
    );
  });
  return Promise.race([call, late]).finally(() => clearTimeout(timer));
}
