// Writes assets/cl100k_base.ranks.txt from the cl100k_base data published in the `tiktoken`
// npm package. Run once (`node tools/tokenizer/extract-rank-table.mjs`); the result is committed
// and its SHA-256 is pinned by a test, so a changed upstream table cannot slip in unnoticed.
import { readFileSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));
const source = `${root}node_modules/tiktoken/encoders/cl100k_base.json`;
const target = `${root}assets/cl100k_base.ranks.txt`;

const EXPECTED_RANK_COUNT = 100256;

const { bpe_ranks: ranks } = JSON.parse(readFileSync(source, "utf8"));
if (typeof ranks !== "string") throw new Error(`${source}: no bpe_ranks text`);

// The published text is a single line "! 0 <base64> <base64> ...": check that shape, so the
// asset can be decoded by the simplest reading of the format.
const lines = ranks.split("\n").filter((line) => line !== "");
if (lines.length !== 1)
  throw new Error(`expected one line of ranks, found ${lines.length}`);
const fields = lines[0].split(" ");
if (fields[0] !== "!" || fields[1] !== "0")
  throw new Error("the ranks do not start at 0");
if (fields.length - 2 !== EXPECTED_RANK_COUNT) {
  throw new Error(
    `expected ${EXPECTED_RANK_COUNT} ranks, found ${fields.length - 2}`,
  );
}

const text = `${lines[0]}\n`;
writeFileSync(target, text);
const digest = createHash("sha256").update(text).digest("hex");
console.log(`wrote ${target}: ${text.length} characters, sha256 ${digest}`);
