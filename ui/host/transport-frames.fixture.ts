// Frames as the host writes them, for the tests of their reader and of the transport.

/** One frame: its kind letter, its payload's length as four bytes, the payload. */
export function frame(kind: string, payload: Uint8Array | string): Uint8Array {
  const bytes =
    typeof payload === "string" ? new TextEncoder().encode(payload) : payload;
  const out = new Uint8Array(5 + bytes.byteLength);
  out[0] = kind.charCodeAt(0);
  new DataView(out.buffer).setUint32(1, bytes.byteLength);
  out.set(bytes, 5);
  return out;
}

/** The parts one after another. */
export function joined(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, part) => n + part.byteLength, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}
