// Streamed chunks can arrive faster than the window draws: a burst the host delivered at once is
// read chunk after chunk without the page getting a frame in between, and writing (and so
// drawing) the answer at every one of them froze the window for seconds on long answers. The
// answer is therefore written at most once per frame, carrying every chunk that came meanwhile;
// nothing is lost, since each write holds the whole answer so far.

/** How long a write waits when no frame comes (a hidden window draws none). */
const NO_FRAME_FALLBACK_MS = 100;

/** Writes the newest noted value once the page may draw again. */
export class OncePerFrame<T> {
  readonly #write: (value: T) => void;
  #pending: { value: T } | undefined;

  constructor(write: (value: T) => void) {
    this.#write = write;
  }

  /** Notes `value` as the one to write at the next frame, replacing any noted before. */
  note(value: T): void {
    const idle = this.#pending === undefined;
    this.#pending = { value };
    if (idle) nextFrame(() => this.#flush());
  }

  /** Drops the noted value: a later write of the caller's own supersedes it. */
  cancel(): void {
    this.#pending = undefined;
  }

  #flush(): void {
    const pending = this.#pending;
    this.#pending = undefined;
    if (pending !== undefined) this.#write(pending.value);
  }
}

function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(run, 0);
    return;
  }
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  if (document.visibilityState !== "hidden") requestAnimationFrame(once);
  setTimeout(once, NO_FRAME_FALLBACK_MS);
}
