// The cl100k_base token counter: the C++ encoder compiled to WebAssembly (tokenizer/), embedded
// in the bundle with its rank table and instantiated on first use, never before first paint.
//
// Performance notes: a text crosses into the module once, as UTF-8 written by
// TextEncoder.encodeInto straight into a buffer the module owns (which also turns lone
// surrogates into U+FFFD); only a count, or for encode() the ids, come back. The buffer grows
// to the longest text seen and is reused, and the module's memo of merged pieces has a fixed
// budget, so repeated counts do not grow its memory. Start-up is dominated by bytes touched for
// the first time, so the rank table travels packed (tokenizer/packed_ranks.cpp has the
// figures). The module's base64 is decoded by a module of its own of under 1 KB: atob plus a
// copy loop took 3 ms for the 80 KB module in Node, 2.7 of them the loop, and compiling the
// module after that loop took 5-9 ms against about 2 without it. With the decoder the encoder
// was ready in a median of 45.8 against 50.7 ms (21 interleaved fresh runs each, loaded
// machine; 43.6 against 45.7 in 15 more). Rejected: decoding the base64 by hand in JavaScript
// instead of atob plus a copy loop (5.8 against 5.4 ms), or fixing up an encodeInto of the
// binary string (7.6 ms); importing the generated modules statically, so that the bundler puts
// their strings at the top level instead of in a function run on first use (42.6 against 41.6
// ms, 15 runs each: no gain).
//
// In JavaScriptCore (the program's web view) a fresh module starts in the in-place
// interpreter, about twenty times slower than the optimised tier; a function is compiled by
// the baseline compiler (BBQ) once it has run a while, by the optimising one (OMG) much later,
// both on background threads, and the first count of a long text ran mostly interpreted. So
// before the whole table is decoded, a short text is counted over a table of its first ranks
// (warmUp below): the count's code then compiles while the table decodes, and the first count
// after loading runs compiled. The first count of 128 KB of unseen English after loading went
// from 1.4-1.9x the fastest JavaScript tokenizer in the web view to 2.4-10x (6 fresh starts
// each, bench/RESULTS.md), with no cost to the ready time within its noise. JavaScriptCore has
// its own base64 decoder (Uint8Array.fromBase64), used where it exists: 0-1 ms for the module
// in the web view, against 3-6 ms for the module's decoder, which starts interpreted there.
// The module is compiled at once: the web view took 2-5 ms for that against 3-9 ms from
// WebAssembly.instantiate() to its result, which comes in a later task of the page (6 fresh
// starts each; ready in a median of 17.5-19 against 19-20 ms). Not worth changing: a call
// into the module costs about 0.3 us, and encodeInto 0.2 ms per 128 KB against 1.5 ms or
// more to count it.

import { WARM_UP_TEXT } from "./warm-up-text";

/**
 * A byte-pair encoder. It remembers the parts of the pieces it merged, within a fixed budget,
 * so counting a conversation again costs little more than reading it.
 */
export interface BpeEncoder {
  /** The number of tokens of `text`; throws when the text holds a special token. */
  countTokens(text: string): number;
  /** The token ids of `text`; throws when the text holds a special token. */
  encode(text: string): number[];
}

const UNKNOWN_ENCODING = "Unknown encoding";
const MALFORMED_MODULE = "The token counter's module is not base64";
const OUT_OF_MEMORY = "No memory to decode the token counter's module";
/** The most UTF-8 bytes one UTF-16 code unit can become. */
const UTF8_BYTES_PER_UTF16_UNIT = 3;

/** Characters per rank in a packed rank table (tools/tokenizer/pack-rank-table.mjs). */
const PACKED_RECORD_CHARS = 6;
/** Ranks handed to the module per call while it decodes a table. */
const RECORDS_PER_PIECE = 8192;
/** The ranks of the table that the warm-up count runs on: enough for merges of every kind. */
const WARM_UP_RECORDS = 4096;

/** The packed rank table of each encoding the program carries, loaded on demand. */
const RANK_TABLES: Readonly<Record<string, () => Promise<string>>> = {
  cl100k_base: async () =>
    (await import("../generated/cl100k-base-ranks.js")).cl100kBasePackedRanks,
};

/** The functions tokenizer/wasm_entry.cpp exports; pointers are offsets into `memory`. */
interface TokenizerExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  quillet_alloc(size: number): number;
  quillet_free(pointer: number): void;
  quillet_table_begin(recordCount: number): number;
  quillet_table_input(build: number, capacity: number): number;
  quillet_table_add(build: number, length: number): void;
  quillet_session_create(
    name: number,
    nameLength: number,
    build: number,
  ): number;
  quillet_create_failure(): number;
  quillet_session_input(session: number, capacity: number): number;
  quillet_session_count(session: number, length: number): number;
  quillet_session_encode(session: number, length: number): number;
  quillet_session_ids(session: number): number;
  quillet_session_failure(session: number): number;
  quillet_session_destroy(session: number): void;
}

const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder();

let tokenizerModule: Promise<TokenizerExports> | undefined;
const encoders = new Map<string, Promise<BpeEncoder>>();

/**
 * Resolves to the encoder called `name` (the program uses "cl100k_base"), built on the first
 * call and shared by every later one; rejects with "Unknown encoding" for any other name.
 */
export function getEncoding(name: string): Promise<BpeEncoder> {
  if (!Object.hasOwn(RANK_TABLES, name))
    return Promise.reject(new Error(UNKNOWN_ENCODING));
  let encoder = encoders.get(name);
  if (encoder === undefined) {
    encoder = createEncoder(name, RANK_TABLES[name]);
    encoders.set(name, encoder);
    // A start that failed is not kept, so a later call tries again.
    encoder.catch(() => encoders.delete(name));
  }
  return encoder;
}

async function createEncoder(
  name: string,
  rankTable: () => Promise<string>,
): Promise<BpeEncoder> {
  const [wasm, packedRanks] = await Promise.all([loadModule(), rankTable()]);
  const session = createSession(wasm, name, packedRanks);
  return {
    countTokens(text: string): number {
      const length = writeInput(wasm, session, text);
      return checked(
        wasm,
        session,
        wasm.quillet_session_count(session, length),
      );
    },
    encode(text: string): number[] {
      const length = writeInput(wasm, session, text);
      const count = checked(
        wasm,
        session,
        wasm.quillet_session_encode(session, length),
      );
      const ids = new Uint32Array(
        wasm.memory.buffer,
        wasm.quillet_session_ids(session),
        count,
      );
      return Array.from(ids);
    },
  };
}

function loadModule(): Promise<TokenizerExports> {
  if (tokenizerModule === undefined) {
    tokenizerModule = (async () => {
      const { tokenizerWasmBase64, base64DecoderWasmBase64 } =
        await import("../generated/tokenizer-wasm.js");
      // Compiled at once (see the notes above). Browsers refuse that on a page's main thread
      // only for large modules; Debian's Chromium compiles this one at once too.
      const instance = new WebAssembly.Instance(
        new WebAssembly.Module(
          decodeModule(tokenizerWasmBase64, base64DecoderWasmBase64),
        ),
        {},
      );
      const wasm = instance.exports as unknown as TokenizerExports;
      wasm._initialize();
      return wasm;
    })();
    // A module that failed to load is not kept, so a later call tries again.
    tokenizerModule.catch(() => (tokenizerModule = undefined));
  }
  return tokenizerModule;
}

function createSession(
  wasm: TokenizerExports,
  name: string,
  packedRanks: string,
): number {
  const nameBytes = utf8Encoder.encode(name);
  const namePointer = wasm.quillet_alloc(nameBytes.length);
  try {
    new Uint8Array(wasm.memory.buffer, namePointer, nameBytes.length).set(
      nameBytes,
    );
    warmUp(wasm, namePointer, nameBytes.length, packedRanks);
    const session = wasm.quillet_session_create(
      namePointer,
      nameBytes.length,
      buildTable(wasm, packedRanks),
    );
    if (session === 0) {
      throw new Error(readCString(wasm, wasm.quillet_create_failure()));
    }
    return session;
  } finally {
    wasm.quillet_free(namePointer);
  }
}

/**
 * Counts a short text with a session over the table's first ranks, and ends that session (see
 * the notes above): the compiler then works on the count's code while the whole table is
 * decoded. A table that fails here fails again, and is reported, when it is decoded whole.
 */
function warmUp(
  wasm: TokenizerExports,
  namePointer: number,
  nameLength: number,
  packedRanks: string,
): void {
  const session = wasm.quillet_session_create(
    namePointer,
    nameLength,
    buildTable(
      wasm,
      packedRanks.slice(0, WARM_UP_RECORDS * PACKED_RECORD_CHARS),
    ),
  );
  if (session === 0) return;
  wasm.quillet_session_count(session, writeInput(wasm, session, WARM_UP_TEXT));
  wasm.quillet_session_destroy(session);
}

/** Hands `packedRanks` to the module; the table build that session_create consumes. */
function buildTable(wasm: TokenizerExports, packedRanks: string): number {
  // The table goes in a piece at a time through one small buffer, so the module never holds
  // the packed text whole: 0.6 MB less memory to touch at start-up. The packed form is ASCII,
  // so its UTF-8 is as long as it.
  const build = wasm.quillet_table_begin(
    Math.floor(packedRanks.length / PACKED_RECORD_CHARS),
  );
  const pieceChars = RECORDS_PER_PIECE * PACKED_RECORD_CHARS;
  const input = wasm.quillet_table_input(build, pieceChars);
  for (let start = 0; start < packedRanks.length; start += pieceChars) {
    const { written } = utf8Encoder.encodeInto(
      packedRanks.slice(start, start + pieceChars),
      new Uint8Array(wasm.memory.buffer, input, pieceChars),
    );
    wasm.quillet_table_add(build, written);
  }
  return build;
}

/** Writes `text` as UTF-8 into the session's input buffer and returns its length in bytes. */
function writeInput(
  wasm: TokenizerExports,
  session: number,
  text: string,
): number {
  const capacity = text.length * UTF8_BYTES_PER_UTF16_UNIT;
  const pointer = wasm.quillet_session_input(session, capacity);
  // The view is taken after the call: growing the buffer may have replaced memory.buffer.
  return utf8Encoder.encodeInto(
    text,
    new Uint8Array(wasm.memory.buffer, pointer, capacity),
  ).written;
}

/** Passes a non-negative result on, or throws the session's failure text. */
function checked(
  wasm: TokenizerExports,
  session: number,
  result: number,
): number {
  if (result < 0)
    throw new Error(readCString(wasm, wasm.quillet_session_failure(session)));
  return result;
}

function readCString(wasm: TokenizerExports, pointer: number): string {
  const memory = new Uint8Array(wasm.memory.buffer);
  const end = memory.indexOf(0, pointer);
  return utf8Decoder.decode(memory.subarray(pointer, end));
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * The engine's own base64 decoder where it has one (JavaScriptCore does; V8 in Node 20 does
 * not): native code, where the module's decoder would start in JavaScriptCore's interpreter.
 */
const EngineUint8Array = Uint8Array as unknown as {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
};

/** The functions tokenizer/module_base64_decoder.cpp exports. */
interface Base64DecoderExports {
  memory: WebAssembly.Memory;
  buffer(size: number): number;
  decode(text: number, length: number): number;
}

/**
 * The bytes of the module whose base64 is `text`, decoded by the small module whose base64 is
 * `decoderBase64` (see the notes above); throws when `text` is not base64.
 */
function decodeModule(
  text: string,
  decoderBase64: string,
): Uint8Array<ArrayBuffer> {
  if (EngineUint8Array.fromBase64 !== undefined) {
    try {
      return EngineUint8Array.fromBase64(text);
    } catch {
      throw new Error(MALFORMED_MODULE);
    }
  }
  // The decoder is a few hundred bytes, so compiling it synchronously is allowed everywhere.
  const decoder = new WebAssembly.Instance(
    new WebAssembly.Module(decodeBase64(decoderBase64)),
    {},
  ).exports as unknown as Base64DecoderExports;
  const pointer = decoder.buffer(text.length);
  if (pointer === 0) throw new RangeError(OUT_OF_MEMORY);
  // Base64 is ASCII, so its UTF-8 is as long as it.
  const { written } = utf8Encoder.encodeInto(
    text,
    new Uint8Array(decoder.memory.buffer, pointer, text.length),
  );
  const length = decoder.decode(pointer, written);
  if (length < 0) throw new Error(MALFORMED_MODULE);
  return new Uint8Array(decoder.memory.buffer, pointer, length);
}
