// Assembles lines into server-sent events.
//
// Performance notes: nearly every line of a real stream is "data: {...}", so that case is
// recognised by its prefix without splitting the line into field and value first. Data values
// are joined as they come (a rope in the engine) rather than kept in a list and joined at the
// dispatch, which saved an array per event.

import { ClientError } from "./errors";
import { CLIENT_MESSAGES, STREAM_LIMITS } from "./limits";

const COLON = 0x3a;
const SPACE = 0x20;
const DATA_PREFIX = "data:";

/** One dispatched event. */
export interface ServerSentEvent {
  /** The last `event` field's value; null when the event had none. */
  event: string | null;
  /** The `data` values joined with LF. */
  data: string;
  /** Every non-blank line of the event, comments included, for diagnostics. */
  raw: string[];
}

/** Turns lines into events; an empty line dispatches the event gathered so far. An event whose
 * lines pass `maxEventChars` together fails with a `ClientError`, so that an event never ended
 * cannot take all memory. */
export class EventDecoder {
  readonly #maxEventChars: number;
  #event: string | null = null;
  /** Characters of the event's lines so far. */
  #chars = 0;
  /** The data values so far, already joined with LF. */
  #data = "";
  #dataLines = 0;
  /** Created with the event's first line: an array made from a literal is sized to fit. */
  #raw: string[] | null = null;

  constructor(maxEventChars: number = STREAM_LIMITS.eventChars) {
    this.#maxEventChars = maxEventChars;
  }

  /** Takes one line; returns the event that it dispatches, if any. */
  line(line: string): ServerSentEvent | null {
    if (line.length === 0) return this.#dispatch();
    this.#chars += line.length;
    if (this.#chars > this.#maxEventChars) {
      this.#clear();
      throw new ClientError(CLIENT_MESSAGES.eventTooLong(this.#maxEventChars));
    }
    if (this.#raw === null) this.#raw = [line];
    else this.#raw.push(line);
    if (line.startsWith(DATA_PREFIX)) {
      this.#addData(fieldValue(line, DATA_PREFIX.length));
      return null;
    }
    if (line.charCodeAt(0) === COLON) return null;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    if (field === "event")
      this.#event = colon < 0 ? "" : fieldValue(line, colon + 1);
    else if (field === "data") this.#addData("");
    // Every other field, `id` and `retry` included, means nothing to a client that never
    // reconnects.
    return null;
  }

  #addData(value: string): void {
    this.#data = this.#dataLines === 0 ? value : `${this.#data}\n${value}`;
    this.#dataLines += 1;
  }

  #dispatch(): ServerSentEvent | null {
    const raw = this.#raw;
    const event = this.#event;
    // Comments and ignored fields of an event that is never dispatched are dropped too, so that
    // keep-alive comments cannot pile up for the length of a stream.
    this.#raw = null;
    this.#chars = 0;
    if (!event && this.#dataLines === 0) return null;
    const data = this.#data;
    this.#clear();
    return { event, data, raw: raw ?? [] };
  }

  #clear(): void {
    this.#event = null;
    this.#data = "";
    this.#dataLines = 0;
    this.#raw = null;
    this.#chars = 0;
  }
}

function fieldValue(line: string, valueStart: number): string {
  return line.slice(
    line.charCodeAt(valueStart) === SPACE ? valueStart + 1 : valueStart,
  );
}
