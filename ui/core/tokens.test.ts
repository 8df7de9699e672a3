import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { cl100kBasePackedRanks } from "../generated/cl100k-base-ranks.js";
import { base64DecoderWasmBase64 } from "../generated/tokenizer-wasm.js";
import { getEncoding } from "./tokens";

// Keep hold of the modules' instances, to see whether repeated calls grow the encoder's memory.
const instances: WebAssembly.Instance[] = [];
WebAssembly.Instance = class extends WebAssembly.Instance {
  constructor(module: WebAssembly.Module, imports?: WebAssembly.Imports) {
    super(module, imports);
    instances.push(this);
  }
};

/** The memory of the encoder's module (not the base64 decoder's). */
function encoderMemory(): WebAssembly.Memory {
  const exports = instances
    .map((instance) => instance.exports)
    .find((candidate) => "quillet_session_count" in candidate);
  if (exports === undefined)
    throw new Error("the encoder was not instantiated");
  return exports.memory as WebAssembly.Memory;
}

const RANK_TABLE_PATH = new URL(
  "../../assets/cl100k_base.ranks.txt",
  import.meta.url,
);
const RANK_TABLE_SHA256 =
  "d7fa976867bd535692150d0f3eb62c100411da8893738ad8a6704cd4fc6cf71b";
const SPECIAL_TOKEN_MESSAGE =
  "The text contains a special token that is not allowed: ";

const cl100k = () => getEncoding("cl100k_base");

const BASE64 =
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const ONE_BYTE = (1 << 18) - 1;

/** The byte sequences of a packed rank table, by rank, read independently of the module. */
function unpackRanks(packed: string): Buffer[] {
  const field = (at: number) =>
    [0, 1, 2].reduce(
      (value, i) => value * 64 + BASE64.indexOf(packed[at + i]),
      0,
    );
  const sequences: Buffer[] = [];
  for (let at = 0; at < packed.length; at += 6) {
    const [left, right] = [field(at), field(at + 3)];
    sequences.push(
      right === ONE_BYTE
        ? Buffer.from([left])
        : Buffer.concat([sequences[left], sequences[right]]),
    );
  }
  return sequences;
}

describe("the cl100k_base rank table", () => {
  it("is the published table, and the bundle's packed form holds the same sequences", () => {
    const text = readFileSync(RANK_TABLE_PATH, "utf8");
    expect(createHash("sha256").update(text).digest("hex")).toBe(
      RANK_TABLE_SHA256,
    );
    const published = text
      .trim()
      .split(" ")
      .slice(2)
      .map((field) => Buffer.from(field, "base64"));
    const packed = unpackRanks(cl100kBasePackedRanks);
    expect(packed.length).toBe(published.length);
    expect(packed.every((bytes, rank) => bytes.equals(published[rank]))).toBe(
      true,
    );
  });
});

describe("the module that decodes the counter's module from base64", () => {
  const decoder = new WebAssembly.Instance(
    new WebAssembly.Module(Buffer.from(base64DecoderWasmBase64, "base64")),
    {},
  ).exports as unknown as {
    memory: WebAssembly.Memory;
    buffer(size: number): number;
    decode(text: number, length: number): number;
  };
  /** The decoded bytes of `text`, or null when the decoder refuses it. */
  const decoded = (text: string): number[] | null => {
    const pointer = decoder.buffer(text.length);
    new Uint8Array(decoder.memory.buffer, pointer, text.length).set(
      Buffer.from(text, "latin1"),
    );
    const length = decoder.decode(pointer, text.length);
    return length < 0
      ? null
      : Array.from(new Uint8Array(decoder.memory.buffer, pointer, length));
  };

  it.each([
    ["nothing", "", []],
    ["two padding characters", "YQ==", [0x61]],
    ["one padding character", "YWI=", [0x61, 0x62]],
    ["no padding", "YWJj", [0x61, 0x62, 0x63]],
    ["the alphabet's last values", "+/8A", [0xfb, 0xff, 0x00]],
    ["several groups", "AAEC/w==", [0, 1, 2, 255]],
    ["a partial group", "YQ", null],
    ["padding before the last group", "YQ==YWJj", null],
    ["padding before a character", "YQ=a", null],
    ["a character outside the alphabet", "YW-j", null],
  ])("decodes %s", (_label, text, bytes) => {
    expect(decoded(text)).toEqual(bytes);
  });

  it("grows its memory for a text longer than it has", () => {
    const bytes = Buffer.alloc(200_000, 0xa5);
    expect(decoded(bytes.toString("base64"))).toEqual(Array.from(bytes));
  });
});

describe("getEncoding", () => {
  it("hands out one shared encoder for cl100k_base", async () => {
    const [first, second] = await Promise.all([cl100k(), cl100k()]);
    expect(second).toBe(first);
    expect(await cl100k()).toBe(first);
  });

  it.each([
    "p50k_base",
    "o200k_base",
    "",
    "CL100K_BASE",
    "toString",
    "__proto__",
  ])("rejects %j as an unknown encoding", async (name) => {
    await expect(getEncoding(name)).rejects.toThrow(
      new Error("Unknown encoding"),
    );
  });
});

describe("countTokens and encode", () => {
  it.each([
    ["the empty text", "", []],
    ["one word", "hello", [15339]],
    ["two words", "Hello world", [9906, 1917]],
    ["punctuation", "Hello, world!", [9906, 11, 1917, 0]],
    ["digits in threes from the left", "1234567", [4513, 10961, 22]],
    ["a contraction", "don't", [15357, 956]],
    ["an indented word", "    indented", [262, 1280, 16243]],
    ["a blank line", "a\n\nb", [64, 271, 65]],
    [
      "a sentence",
      "The quick brown fox jumps over the lazy dog.",
      [791, 4062, 14198, 39935, 35308, 927, 279, 16053, 5679, 13],
    ],
    ["an unfinished special token", "<|endoftext", [27, 91, 8862, 728, 428]],
    ["upper-case contractions", "WE'LL SEE'S", [12739, 6, 4178, 27195, 13575]],
    ["CR LF after punctuation", "end.\r\nnext", [408, 3304, 3684]],
    ["CR LF runs as whitespace", "a \r\n\r\n b", [64, 24226, 293]],
    ["a Chinese word after a space", "a \u4e2d\u6587", [64, 73958, 17161]],
    ["a lone high surrogate", "a\ud800b", [64, 5809, 65]],
    ["a lone low surrogate", "\udc00", [5809]],
    ["a surrogate pair", "\ud83d\ude00", [76460, 222]],
  ])("gives the ids of %s", async (_label, text, ids) => {
    const encoder = await cl100k();
    expect(encoder.encode(text)).toEqual(ids);
    expect(encoder.countTokens(text)).toBe(ids.length);
  });

  it.each([
    ["at the start", "<|endoftext|> and more", "<|endoftext|>"],
    ["in a sentence", "Please stop <|endofprompt|> here.", "<|endofprompt|>"],
    ["at the end", "trailing <|fim_middle|>", "<|fim_middle|>"],
    ["before another", "a <|fim_suffix|> b <|endoftext|>", "<|fim_suffix|>"],
    [
      "overlapping an unfinished one",
      "<|endoftext<|endoftext|>",
      "<|endoftext|>",
    ],
    ["after non-ASCII text", "\u4e2d\ud800<|fim_prefix|>", "<|fim_prefix|>"],
  ])(
    "refuses a special token %s, naming the leftmost",
    async (_label, text, token) => {
      const encoder = await cl100k();
      const failure = new Error(SPECIAL_TOKEN_MESSAGE + token);
      expect(() => encoder.countTokens(text)).toThrow(failure);
      expect(() => encoder.encode(text)).toThrow(failure);
      // The failure leaves the encoder as it was.
      expect(encoder.countTokens("Hello world")).toBe(2);
    },
  );

  it("keeps its memo of merged pieces within a budget over many different texts", async () => {
    const encoder = await cl100k();
    const memory = encoderMemory();
    // Made-up words merge from several tokens each, and a batch holds more distinct ones than
    // the memo keeps, so it fills up and forgets in every batch.
    let seed = 7;
    const letter = () => {
      seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
      return String.fromCharCode(97 + ((seed >>> 24) % 26));
    };
    const batch = () =>
      Array.from(
        { length: 40_000 },
        () => ` ${Array.from({ length: 11 }, letter).join("")}`,
      ).join("");
    let bytes = 0;
    for (let round = 0; round < 8; round++) {
      // By the fourth round every buffer has reached the size these texts need.
      if (round === 3) bytes = memory.buffer.byteLength;
      const text = batch();
      expect(encoder.countTokens(text)).toBe(encoder.encode(text).length);
    }
    expect(memory.buffer.byteLength).toBe(bytes);
  });

  it("counts megabyte runs of one character, and repeated calls do not grow memory", async () => {
    const encoder = await cl100k();
    const megabyte = 1 << 20;
    expect(encoder.countTokens("!".repeat(megabyte))).toBe(megabyte / 8);
    expect(encoder.countTokens(" ".repeat(megabyte))).toBe(megabyte / 128);
    const memory = encoderMemory();
    const text = "Mixed text, \u4e2d\u6587 and emoji \ud83d\ude00.\r\n".repeat(
      megabyte / 40,
    );
    const count = encoder.countTokens(text);
    const bytes = memory.buffer.byteLength;
    for (let round = 0; round < 10; round++) {
      expect(encoder.countTokens(text)).toBe(count);
      expect(encoder.encode(text)).toHaveLength(count);
    }
    expect(memory.buffer.byteLength).toBe(bytes);
  });
});
