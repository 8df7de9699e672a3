// The JavaScript tokenizers the web-view benchmark runs beside ours, bundled into one script
// for the program's document (bench/tokenizer/webview.mjs).
export { countTokens as gptTokenizerCount } from "gpt-tokenizer/encoding/cl100k_base";
export { getEncoding as jsTiktokenEncoding } from "js-tiktoken";
