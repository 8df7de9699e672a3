// The texts every tokenizer benchmark runs on, the same for all contenders: English prose,
// source code and mixed scripts, each at least CORPUS_BYTES of UTF-8. English and code are
// taken from files the npm install brings (pinned by package-lock.json); mixed scripts are
// drawn from fixed phrases by a seeded generator.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const CORPUS_BYTES = 256 * 1024;

const root = fileURLToPath(new URL("../../", import.meta.url));
const utf8 = new TextEncoder();

/** Cuts `text` to at most `bytes` of UTF-8 (on a code point boundary). */
function cutToBytes(text, bytes) {
  let end = Math.min(text.length, bytes);
  while (utf8.encode(text.slice(0, end)).length > bytes) end -= 1024;
  return text.slice(0, end);
}

function repeatToBytes(parts, bytes = CORPUS_BYTES) {
  let text = "";
  for (let i = 0; utf8.encode(text).length < bytes; i++)
    text += parts[i % parts.length];
  return cutToBytes(text, bytes);
}

/** Markdown as prose: without code, markup, images' and links' targets, and addresses. */
function proseOf(markdown) {
  return markdown
    .replace(/```[\s\S]*?```/g, "")
    .replace(/<[^>]*>/g, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/https?:\/\/\S+/g, "");
}

/**
 * English prose: the READMEs of the installed packages without code, markup and links; the
 * second variant starts halfway through them.
 */
function englishProse(variant) {
  const modules = `${root}node_modules`;
  const readmes = readdirSync(modules)
    .sort()
    .flatMap((name) => {
      try {
        return [readFileSync(`${modules}/${name}/README.md`, "utf8")];
      } catch {
        return [];
      }
    });
  const prose = readmes.map(proseOf);
  const start = variant === 0 ? 0 : Math.floor(prose.length / 2);
  return repeatToBytes([...prose.slice(start), ...prose.slice(0, start)]);
}

/** Source code: a stretch of the TypeScript compiler's JavaScript, one per variant. */
function sourceCode(variant) {
  const source = readFileSync(
    `${root}node_modules/typescript/lib/typescript.js`,
    "utf8",
  );
  return cutToBytes(source.slice(1_000_000 * (variant + 1)), CORPUS_BYTES);
}

const PHRASES = [
  "Привет, как дела? Сегодня хорошая погода.",
  "Москва — столица России, 12 миллионов жителей.",
  "今日は良い天気ですね。東京タワーに行きましょう！",
  "我们明天在北京见面，好吗？价格是１２３元。",
  "안녕하세요, 만나서 반갑습니다. 서울은 아름답습니다.",
  "مرحبا بالعالم، كيف حالك اليوم؟",
  "שלום עולם, מה שלומך היום?",
  "नमस्ते दुनिया, आप कैसे हैं?",
  "สวัสดีครับ ยินดีที่ได้รู้จัก",
  "Γειά σου κόσμε, τι κάνεις;",
  "Ça coûte 12,50 € — très cher pour un café.",
  "Die Straße ist 3 km lang und führt über die Brücke.",
  "The deployment finished in 42 s 🚀 and all tests passed ✅.",
  "Family 👨‍👩‍👧, flags 🇫🇷🇯🇵, thumbs 👍🏽 and hearts ❤️ everywhere!",
];

// Alphabets (first and last code point) from which made-up words are drawn, so that the text
// is not only the phrases' few hundred distinct words.
const ALPHABETS = [
  [0x0430, 0x044f], // Cyrillic
  [0x03b1, 0x03c9], // Greek
  [0x0627, 0x064a], // Arabic
  [0x05d0, 0x05ea], // Hebrew
  [0x0915, 0x0939], // Devanagari
  [0x0e01, 0x0e2e], // Thai
  [0x3041, 0x3093], // Hiragana
  [0x4e00, 0x9fa5], // CJK ideographs
  [0xac00, 0xd7a3], // Hangul syllables
];

/**
 * Mixed scripts: the phrases above and made-up words of nine scripts, in an order seeded by
 * the variant.
 */
function mixedScripts(variant, bytes = CORPUS_BYTES) {
  let state = 20261215 + variant;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 2 ** 32;
  };
  const between = (low, high) => low + Math.floor(next() * (high - low + 1));
  const parts = [];
  for (let i = 0; i < 16384; i++) {
    if (next() < 0.5) {
      parts.push(PHRASES[between(0, PHRASES.length - 1)]);
    } else {
      const [first, last] = ALPHABETS[between(0, ALPHABETS.length - 1)];
      const length = between(2, 7);
      parts.push(
        String.fromCodePoint(
          ...Array.from({ length }, () => between(first, last)),
        ),
      );
    }
    parts.push(next() < 0.1 ? "\n" : " ");
  }
  return repeatToBytes(parts, bytes);
}

/** Every Markdown file below `folder` except the packages' top-level READMEs, by path. */
function nestedMarkdown(folder, top = true) {
  return readdirSync(folder, { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((entry) => {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) return nestedMarkdown(file, false);
      if (!entry.name.endsWith(".md") || (top && entry.name === "README.md"))
        return [];
      return [file];
    });
}

/** `text` cut into `count` consecutive texts of `bytes` of UTF-8 each (fewer if it runs out). */
function consecutive(text, count, bytes) {
  const texts = [];
  let rest = text;
  while (texts.length < count && utf8.encode(rest).length >= bytes) {
    const piece = cutToBytes(rest, bytes);
    texts.push(piece);
    rest = rest.slice(piece.length);
  }
  return texts;
}

/**
 * `count` texts of each kind, `bytes` each, none of them a part of another or of corpora(0)
 * or corpora(1): English from the installed packages' other Markdown files (changelogs,
 * documentation; each distinct file once), code from the TypeScript compiler after the
 * stretches the corpora take, mixed scripts from further seeds. For counts of text that no
 * memo or cache has seen: each is counted once by each contender.
 */
export function unseenCorpora(count, bytes) {
  const modules = `${root}node_modules`;
  const files = new Set(
    readdirSync(modules)
      .sort()
      .flatMap((name) => {
        try {
          return nestedMarkdown(`${modules}/${name}`);
        } catch {
          return [];
        }
      })
      .map((file) => proseOf(readFileSync(file, "utf8"))),
  );
  const source = readFileSync(
    `${root}node_modules/typescript/lib/typescript.js`,
    "utf8",
  );
  const english = consecutive([...files].join("\n"), count, bytes);
  const code = consecutive(source.slice(3_000_000), count, bytes);
  if (english.length < count || code.length < count)
    throw new Error(
      `not enough text for ${count} unseen texts of ${bytes} bytes`,
    );
  return {
    english,
    code,
    mixed: Array.from({ length: count }, (_, i) =>
      mixedScripts(1000 + i, bytes),
    ),
  };
}

/**
 * The benchmark texts by name. Variant 1 holds texts of the same kinds that are not those of
 * variant 0, for counts of texts no cache has seen.
 */
export function corpora(variant = 0) {
  return {
    english: englishProse(variant),
    code: sourceCode(variant),
    mixed: mixedScripts(variant),
  };
}
