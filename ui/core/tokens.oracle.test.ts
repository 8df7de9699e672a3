// Differential test: on generated texts our ids equal those of the `tiktoken` npm package
// (OpenAI's own encoder compiled to WebAssembly), used here as the oracle only.
import fc from "fast-check";
import { readFileSync } from "node:fs";
import { get_encoding } from "tiktoken";
import { afterAll, describe, expect, it } from "vitest";
import { getEncoding } from "./tokens";

const oracle = get_encoding("cl100k_base");
afterAll(() => oracle.free());

const SPECIAL_TOKENS = [
  "<|endoftext|>",
  "<|fim_prefix|>",
  "<|fim_middle|>",
  "<|fim_suffix|>",
  "<|endofprompt|>",
];

// Where the oracle's split pattern knowingly differs from ours, so generated texts avoid them:
// its \s is Unicode White_Space (U+0085 in, U+FEFF out) where ours is the fixed list, and its
// case-insensitive contractions also take U+017F (long s) for "s" where ours take ASCII only.
const ORACLE_DIFFERENCES = /[\u0085\ufeff\u017f]/u;

/**
 * Whether our letter/number classes (tokenizer/unicode_tables.inc, Unicode 15.0) agree with
 * those of this JavaScript runtime. Code points assigned since 15.0 are skipped: the oracle's
 * Unicode version may be newer than ours, and on the older code points every version agrees.
 */
const classesAgree = (() => {
  const tables = readFileSync(
    new URL("../../tokenizer/unicode_tables.inc", import.meta.url),
    "utf8",
  );
  const numbers = (name: string) =>
    new RegExp(`${name}\\[\\d+\\] = \\{([^}]*)\\}`)
      .exec(tables)![1]
      .split(",")
      .filter((v) => v.trim() !== "")
      .map(Number);
  const shift = Number(/kClassBlockShift = (\d+)/.exec(tables)![1]);
  const blockIndex = numbers("kClassBlockIndex");
  const blocks = numbers("kClassBlocks");
  const [LETTER, NUMBER] = [1, 2];
  return (codePoint: number): boolean => {
    const ours =
      blocks[
        (blockIndex[codePoint >> shift] << shift) |
          (codePoint & ((1 << shift) - 1))
      ];
    const character = String.fromCodePoint(codePoint);
    const runtime = /\p{L}/u.test(character)
      ? LETTER
      : /\p{N}/u.test(character)
        ? NUMBER
        : -1;
    return ours === LETTER || ours === NUMBER
      ? ours === runtime
      : runtime === -1;
  };
})();

const RUNS_PER_KIND = 150;
const SEED = 20261215;

const pick = (items: readonly string[]) => fc.constantFrom(...items);
const joined = (parts: fc.Arbitrary<string>, maxLength: number) =>
  fc.array(parts, { maxLength }).map((items) => items.join(""));
const run = (unit: string, maxLength: number) =>
  fc.integer({ min: 1, max: maxLength }).map((n) => unit.repeat(n));

const lineBreaks = pick(["\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\n\r"]);
const spaces = fc.oneof(
  run(" ", 300),
  run("\t", 20),
  pick(["\u00a0", "\u3000", "\u2003", " \t ", "\u2028", "\u000b\u000c"]),
);
const punctuation = fc.oneof(
  pick([
    ".",
    ",",
    "!",
    "?",
    ";",
    ":",
    "...",
    "--",
    "\u2014",
    "\u201c",
    "\u201d",
    "'",
    '"',
  ]),
  run("!", 200),
  run("=", 150),
  run("-", 120),
);
const digits = fc.oneof(
  fc.integer({ min: 0, max: 2 ** 31 }).map(String),
  fc.bigInt({ min: 0n, max: 10n ** 40n }).map(String),
  pick([
    "\u0661\u0662\u0663\u0664",
    "\u2167",
    "\u00b2\u00b3",
    "\uff11\uff12\uff13\uff14",
  ]),
);
const englishWords = pick([
  "the",
  "The",
  "of",
  "and",
  "to",
  "in",
  "is",
  "it",
  "that",
  "was",
  "for",
  "on",
  "are",
  "with",
  "as",
  "I",
  "his",
  "they",
  "be",
  "at",
  "one",
  "have",
  "this",
  "from",
  "quick",
  "brown",
  "fox",
  "encyclopaedia",
  "tokenization",
  "Mississippi",
  "HTTP",
  "JSON",
  "iPhone",
  "McDonald",
  "don't",
  "I'LL",
  "we've",
  "she'd",
  "they're",
  "it's",
  "O'Neill",
  "rock'n'roll",
  "'tis",
]);
const english = joined(
  fc.oneof(
    { weight: 6, arbitrary: englishWords.map((word) => ` ${word}`) },
    { weight: 2, arbitrary: punctuation.filter((p) => p.length < 4) },
    { weight: 1, arbitrary: lineBreaks },
    { weight: 1, arbitrary: digits },
  ),
  200,
);
const code = joined(
  fc.oneof(
    pick([
      "function",
      "const",
      "return",
      "if",
      "else",
      "for",
      "while",
      "class",
      "import",
    ]),
    pick([
      "x",
      "fooBar",
      "snake_case",
      "CONSTANT_NAME",
      "i",
      "self",
      "this.value",
      "__init__",
    ]),
    pick([
      "(",
      ")",
      "{",
      "}",
      "[",
      "]",
      ";",
      "=>",
      "===",
      "!==",
      "+=",
      "&&",
      "||",
      "::",
      "->",
    ]),
    pick([
      "<div>",
      "</div>",
      "<|",
      "|>",
      "<|endoftext",
      "// note",
      "/* block */",
      "#include",
    ]),
    pick([
      '"string"',
      "'c'",
      "`tpl ${x}`",
      "0x1F",
      "3.14159",
      "1e-9",
      "\\n",
      "\\u00e9",
    ]),
    lineBreaks.map((lb) => lb + "    "),
    spaces,
    digits,
  ),
  250,
);
const mixedScripts = joined(
  fc.oneof(
    pick([
      "\u043f\u0440\u0438\u0432\u0435\u0442",
      "\u041c\u043e\u0441\u043a\u0432\u0430",
      "\u03b1\u03b2\u03b3\u03b4",
    ]),
    pick([
      "\u4e2d\u6587",
      "\u65e5\u672c\u8a9e",
      "\u3053\u3093\u306b\u3061\u306f",
      "\u30ab\u30bf\u30ab\u30ca",
    ]),
    pick([
      "\ud55c\uad6d\uc5b4",
      "\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
      "\u05e2\u05d1\u05e8\u05d9\u05ea",
    ]),
    pick([
      "\u0939\u093f\u0928\u094d\u0926\u0940",
      "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22",
      "e\u0301",
      "\u00e9t\u00e9",
    ]),
    pick([
      "\ud801\udc00",
      "\ud835\udc00\ud835\udc01",
      "\u1e9e",
      "\u0130stanbul",
      "stra\u00dfe",
    ]),
    englishWords,
    fc.constant(" "),
    punctuation.filter((p) => p.length < 4),
    lineBreaks,
  ),
  200,
);
const emoji = joined(
  fc.oneof(
    pick([
      "\ud83d\ude00",
      "\ud83d\udc4d\ud83c\udffd",
      "\ud83c\uddeb\ud83c\uddf7",
      "\u2764\ufe0f",
    ]),
    pick([
      "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67",
      "\ud83e\udd16",
      "\u2728",
      "\ud83d\ude80",
    ]),
    englishWords.map((word) => ` ${word}`),
    fc.constant(" "),
    lineBreaks,
  ),
  150,
);
const whitespaceAndBreaks = joined(
  fc.oneof(spaces, lineBreaks, englishWords, punctuation, digits),
  60,
);
const loneSurrogates = joined(
  fc.oneof(
    pick(["\ud800", "\udbff", "\udc00", "\udfff", "\ud83d", "\ude00"]),
    englishWords,
    fc.constant(" "),
    punctuation.filter((p) => p.length < 4),
    lineBreaks,
  ),
  80,
);
const anyCodePoints = fc
  .string({ unit: "binary", maxLength: 300 })
  .filter((text) => [...text].every((c) => classesAgree(c.codePointAt(0)!)));

const KINDS: ReadonlyArray<[string, fc.Arbitrary<string>]> = [
  ["English prose", english],
  ["source code", code],
  ["mixed scripts", mixedScripts],
  ["emoji", emoji],
  ["whitespace, punctuation and digits with CR/LF", whitespaceAndBreaks],
  ["lone surrogates", loneSurrogates],
  ["any code points", anyCodePoints],
];

describe("ids against the tiktoken oracle", () => {
  it.each(KINDS)("match on %s", async (_kind, texts) => {
    const encoder = await getEncoding("cl100k_base");
    const comparable = texts.filter(
      (text) =>
        !ORACLE_DIFFERENCES.test(text) &&
        !SPECIAL_TOKENS.some((t) => text.includes(t)),
    );
    fc.assert(
      fc.property(comparable, (text) => {
        expect(encoder.encode(text)).toEqual(Array.from(oracle.encode(text)));
      }),
      { numRuns: RUNS_PER_KIND, seed: SEED },
    );
  });
});

describe("where the oracle's pattern differs", () => {
  // These follow our pattern's definitions (U+0085 is no whitespace, U+FEFF is), where the
  // oracle's pieces and so its ids differ.
  it.each([
    ["U+0085 is no whitespace", "x \u0085y", [87, 2188, 227, 88]],
    ["U+FEFF is whitespace before a letter", " \ufeffe", [220, 3305, 68]],
    [
      "U+FEFF is whitespace before an apostrophe",
      "\ufeff\ufeff'es",
      [3305, 3305, 77025],
    ],
  ])("%s", async (_label, text, ids) => {
    const encoder = await getEncoding("cl100k_base");
    expect(encoder.encode(text)).toEqual(ids);
  });
});
