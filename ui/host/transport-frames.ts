// The wire form between the document and the host transport. The request goes out as one body
// (a four-byte big-endian length, the JSON description, the body bytes); the answer comes back as
// frames (a kind byte, a four-byte big-endian payload length, the payload): the head first, then
// the body in data frames, then an end or a failure frame.

/** The request as the host transport sends it. Header values are byte strings. */
export interface TransportDescription {
  url: string;
  method: string;
  headers: [string, string][];
}

/** The response head as the server sent it. */
export interface TransportHead {
  status: number;
  statusText: string;
  headers: [string, string][];
  url: string;
  redirected: boolean;
  /** The exchange the document acknowledges its reading against. */
  id: number;
}

/** One frame of the answer. */
export type TransportFrame =
  | { kind: "head"; head: TransportHead }
  | { kind: "data"; bytes: Uint8Array }
  | { kind: "end" }
  | { kind: "failure"; message: string };

/** How much of the answer the reader takes between two acknowledgements. The host hands over a
 * few times this beyond the last one, so it never waits for an acknowledgement in flight. */
export const ACKNOWLEDGE_EVERY_BYTES = 1 << 20;

const LENGTH_BYTES = 4;
const FRAME_HEADER_BYTES = 1 + LENGTH_BYTES;

const FRAME_KINDS: Readonly<Record<number, TransportFrame["kind"]>> = {
  0x48: "head", // "H"
  0x44: "data", // "D"
  0x45: "end", // "E"
  0x46: "failure", // "F"
};

/** The request body for the reserved path. */
export function encodeEnvelope(
  description: TransportDescription,
  body: Uint8Array,
): Uint8Array<ArrayBuffer> {
  const text = new TextEncoder().encode(JSON.stringify(description));
  const envelope = new Uint8Array(
    LENGTH_BYTES + text.byteLength + body.byteLength,
  );
  new DataView(envelope.buffer).setUint32(0, text.byteLength);
  envelope.set(text, LENGTH_BYTES);
  envelope.set(body, LENGTH_BYTES + text.byteLength);
  return envelope;
}

/** Cuts the answer's bytes, in whatever pieces they arrive, into frames, and reports what it
 * has taken so that the host hands over more. */
export class FrameReader {
  readonly #source: ReadableStreamDefaultReader<Uint8Array>;
  readonly #acknowledge: (consumed: number) => void;
  #buffer: Uint8Array = new Uint8Array(0);
  #at = 0;
  #consumed = 0;
  #acknowledged = 0;

  /** `acknowledge` hears the total of answer bytes taken as frames, every
   * `ACKNOWLEDGE_EVERY_BYTES` or so. */
  constructor(
    source: ReadableStreamDefaultReader<Uint8Array>,
    acknowledge: (consumed: number) => void = () => {},
  ) {
    this.#source = source;
    this.#acknowledge = acknowledge;
  }

  /** The next frame, or null when the answer ended between frames. Rejects when the answer
   * ends inside a frame or holds a frame of unknown kind, and with the source's own failure. */
  async next(): Promise<TransportFrame | null> {
    if (!(await this.#fill(FRAME_HEADER_BYTES))) {
      if (this.#available() === 0) return null;
      throw new TypeError("The host transport's answer ended inside a frame");
    }
    const view = new DataView(
      this.#buffer.buffer,
      this.#buffer.byteOffset + this.#at,
      FRAME_HEADER_BYTES,
    );
    const kind = FRAME_KINDS[view.getUint8(0)];
    const length = view.getUint32(1);
    if (kind === undefined)
      throw new TypeError("The host transport sent a frame of unknown kind");
    if (!(await this.#fill(FRAME_HEADER_BYTES + length)))
      throw new TypeError("The host transport's answer ended inside a frame");
    const start = this.#at + FRAME_HEADER_BYTES;
    const payload = this.#buffer.subarray(start, start + length);
    this.#at = start + length;
    this.#taken(FRAME_HEADER_BYTES + length);
    switch (kind) {
      case "data":
        return { kind, bytes: payload };
      case "end":
        return { kind };
      case "head":
        return { kind, head: JSON.parse(decode(payload)) as TransportHead };
      case "failure":
        return {
          kind,
          message: (JSON.parse(decode(payload)) as { message: string }).message,
        };
    }
  }

  /** Stops reading; the host cancels the request when its answer is no longer read. */
  cancel(reason?: unknown): Promise<void> {
    return this.#source.cancel(reason);
  }

  #taken(count: number): void {
    this.#consumed += count;
    if (this.#consumed - this.#acknowledged < ACKNOWLEDGE_EVERY_BYTES) return;
    this.#acknowledged = this.#consumed;
    this.#acknowledge(this.#consumed);
  }

  #available(): number {
    return this.#buffer.byteLength - this.#at;
  }

  /** Reads until `count` bytes are buffered; false if the source ends first. */
  async #fill(count: number): Promise<boolean> {
    while (this.#available() < count) {
      const { done, value } = await this.#source.read();
      if (done) return false;
      if (this.#available() === 0) {
        this.#buffer = value;
      } else {
        // Only a frame cut between two reads is copied.
        const joined = new Uint8Array(this.#available() + value.byteLength);
        joined.set(this.#buffer.subarray(this.#at));
        joined.set(value, this.#available());
        this.#buffer = joined;
      }
      this.#at = 0;
    }
    return true;
  }
}

function decode(bytes: Uint8Array): string {
  return new TextDecoder().decode(bytes);
}
