// A short text with a piece of every kind the counter meets (prose, contractions, code,
// numbers, runs of spaces and punctuation longer than a short piece, scripts other than Latin,
// emoji), so that counting it runs every path of the count once.
export const WARM_UP_TEXT = [
  "The quick brown fox doesn't jump; we'll see what they've done. ",
  "Tokenizers split text into pieces, and pieces into parts by rank.\n\n",
  "export function countWords(text: string): number {\n",
  "    const words = text.split(/\\s+/).filter(Boolean); // 1234567 items\n",
  "    return words.length >= 0x7f ? words.length : -1;\n}\n",
  "========================================--------------------\n",
  "                                        \t\r\n",
  "Привет, мир! Москва — столица. Γειά σου κόσμε. ",
  "今日は良い天気ですね。我们明天在北京见面，好吗？",
  "안녕하세요, 만나서 반갑습니다. مرحبا بالعالم. नमस्ते दुनिया. ",
  "The deployment finished in 42 s 🚀 and all tests passed ✅ 👨‍👩‍👧 🇫🇷.\n",
].join("");
