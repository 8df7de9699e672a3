// Turns body text into chunk objects: lines, then events, then the JSON each event carries.
// Synchronous, so that the asynchronous stream around it only moves bytes.

import { composeErrorMessage, isBlank } from "./error-message";
import { makeServiceError } from "./errors";
import { EventDecoder, type ServerSentEvent } from "./event-decoder";
import { LineSplitter } from "./line-splitter";
import { END_MARKER } from "./limits";

/** Receives each chunk object in arrival order. */
export type ChunkSink = (chunk: unknown) => void;

/** Decodes an event stream's text into chunk objects until the end marker. */
export class ChunkDecoder {
  readonly #lines = new LineSplitter();
  readonly #events = new EventDecoder();
  readonly #sink: ChunkSink;
  readonly #onLine = (line: string): void => {
    const event = this.#events.line(line);
    if (event !== null) this.#onEvent(event);
  };
  #done = false;

  constructor(sink: ChunkSink) {
    this.#sink = sink;
  }

  /** True once the end marker has been seen; later text is ignored. */
  get done(): boolean {
    return this.#done;
  }

  /** Decodes a piece of text. Throws the JSON parser's error or an in-stream `ServiceError`;
   * chunks completed before the failure have already reached the sink. */
  feed(text: string): void {
    if (!this.#done) this.#lines.feed(text, this.#onLine);
  }

  /** Flushes the last line at the end of the body; an event left unfinished is dropped. */
  end(): void {
    if (!this.#done) this.#lines.end(this.#onLine);
  }

  #onEvent(event: ServerSentEvent): void {
    if (this.#done) return;
    if (event.data.startsWith(END_MARKER)) {
      this.#done = true;
      return;
    }
    if (event.event !== null) return;
    const chunk = parseEventData(event);
    if (
      typeof chunk === "object" &&
      chunk !== null &&
      Object.hasOwn(chunk, "error")
    ) {
      const error = (chunk as { error: unknown }).error;
      if (!isBlank(error))
        throw makeServiceError(composeErrorMessage({ error }), { error });
    }
    this.#sink(chunk);
  }
}

function parseEventData(event: ServerSentEvent): unknown {
  try {
    return JSON.parse(event.data);
  } catch (failure) {
    console.error("Could not parse message into JSON:", event.data);
    console.error("From chunk:", event.raw.join("\n"));
    throw failure;
  }
}
