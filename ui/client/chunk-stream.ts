// The answer as an asynchronous sequence of chunk objects, read from the body as it arrives.

import { ChunkDecoder } from "./chunk-decoder";
import { ClientError } from "./errors";
import { CLIENT_MESSAGES } from "./limits";

/** The streamed answer: iterate it once with `for await`; leaving the loop early, or a failure,
 * aborts the transfer. Chunks are the JSON values of the events, as received. */
export class ChunkStream implements AsyncIterable<unknown> {
  readonly #body: ReadableStream<Uint8Array> | null;
  readonly #controller: AbortController;
  #consumed = false;

  /** Wraps a success response's body; `controller` aborts its transfer. */
  constructor(
    body: ReadableStream<Uint8Array> | null,
    controller: AbortController,
  ) {
    this.#body = body;
    this.#controller = controller;
  }

  /** Stops the transfer; an iteration in progress then ends quietly, as if the body had ended. */
  abort(): void {
    this.#controller.abort();
  }

  /** Starts the one iteration this stream allows; a second call throws a `ClientError`. */
  [Symbol.asyncIterator](): AsyncIterator<unknown> {
    if (this.#consumed) throw new ClientError(CLIENT_MESSAGES.secondIteration);
    this.#consumed = true;
    return this.#chunks();
  }

  async *#chunks(): AsyncGenerator<unknown, void, undefined> {
    if (this.#body === null) {
      this.abort();
      throw new ClientError(CLIENT_MESSAGES.noBody);
    }
    const reader = this.#body.getReader();
    const text = new TextDecoder();
    const ready: unknown[] = [];
    const decoder = new ChunkDecoder((chunk) => ready.push(chunk));
    let bodyEnded = false;
    try {
      while (!bodyEnded) {
        const read = await this.#read(reader);
        bodyEnded = read.done;
        let failure: { error: unknown } | undefined;
        try {
          if (read.done) {
            decoder.feed(text.decode());
            decoder.end();
          } else if (!decoder.done) {
            decoder.feed(text.decode(read.value, { stream: true }));
          }
        } catch (error) {
          failure = { error };
        }
        // Chunks completed in this read before a failure still reach the reader first.
        for (const chunk of ready) yield chunk;
        ready.length = 0;
        if (failure) throw failure.error;
      }
    } finally {
      if (!bodyEnded) this.abort();
    }
  }

  /** One read of the body; an abort of the transfer reads as the end of the body. */
  async #read(
    reader: ReadableStreamDefaultReader<Uint8Array>,
  ): Promise<ReadableStreamReadResult<Uint8Array>> {
    try {
      return await reader.read();
    } catch (error) {
      if (this.#controller.signal.aborted)
        return { done: true, value: undefined };
      throw error;
    }
  }
}
