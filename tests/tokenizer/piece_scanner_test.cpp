/*
 * Checks how text is cut into pieces before tokenizing, and the character classes that such
 * cutting depends on. The first test runs the scanner over short texts and compares the whole list
 * of pieces, so both the boundaries and the absence of lost bytes are covered. The second test
 * asks for the class of single code points, chosen at the edges of the letter, number and
 * whitespace sets.
 */
#include "piece_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unicode_classes.h"

namespace quillet::tokenizer {
namespace {

// The scanner hands out views through one reused variable, so each is copied into a string before
// the next call. Empty text makes the first call return false and yields no pieces.
std::vector<std::string> piecesOf(std::string_view text) {
  PieceScanner scanner(text);
  std::vector<std::string> pieces;
  std::string_view piece;
  while (scanner.next(piece)) pieces.emplace_back(piece);
  return pieces;
}

struct PieceCase {
  const char* label;
  std::string text;
  std::vector<std::string> pieces;
};

TEST(PieceScannerTest, FollowsTheSevenOrderedAlternatives) {
  // Whitespace gives up its last character to a following word: four spaces before "indented"
  // become three, then " indented". Punctuation accepts just a plain space in front, so two U+FEFF
  // before "!" end up as three separate pieces. Numbers take no leading space at all, and
  // punctuation keeps the line breaks after it. Some literals are split after an escape because a
  // following "b" would be read as one more hex digit.
  const std::vector<PieceCase> cases = {
      {"empty", "", {}},
      {"contraction", "don't", {"don", "'t"}},
      {"contractions in any case",
       "WE'LL'S'Re'vE'M'D",
       {"WE", "'LL", "'S", "'Re", "'vE", "'M", "'D"}},
      {"upper-case contraction before more letters", "DON'TS", {"DON", "'T", "S"}},
      {"capital contraction starting a word", "'Sup?", {"'S", "up", "?"}},
      {"apostrophe before other letters", "'xyz", {"'xyz"}},
      {"long s is no ASCII s", "'\xC5\xBFx", {"'\xC5\xBFx"}},
      {"lone apostrophe", "'", {"'"}},
      {"digits in threes", "1234567", {"123", "456", "7"}},
      {"space before digits stays alone", " 12", {" ", "12"}},
      {"Arabic-Indic digits",
       "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4",
       {"\xD9\xA1\xD9\xA2\xD9\xA3", "\xD9\xA4"}},
      {"letter-like number",
       "\xE2\x85\xAB"
       "x",
       {"\xE2\x85\xAB", "x"}},
      {"indented word", "    indented", {"   ", " indented"}},
      {"tabs lead a word", "\t\t\tword", {"\t\t", "\tword"}},
      {"blank line", "a\n\nb", {"a", "\n\n", "b"}},
      {"line break then word", "\n word", {"\n", " word"}},
      {"whitespace up to the last line break", " \t\n x", {" \t\n", " x"}},
      {"line breaks then trailing spaces", "\r\n\r\n  ", {"\r\n\r\n", "  "}},
      {"CR LF stays with punctuation", "end.\r\nnext", {"end", ".\r\n", "next"}},
      {"punctuation takes every line break", "!!\r\n\r\n", {"!!\r\n\r\n"}},
      {"trailing spaces", "a  ", {"a", "  "}},
      {"last space goes to the word", "a  b", {"a", " ", " b"}},
      {"one space then punctuation", " !!", {" !!"}},
      {"two spaces then punctuation", "  !!", {" ", " !!"}},
      {"no-break space leads a word",
       "a \xC2\xA0"
       "b",
       {"a", " ",
        "\xC2\xA0"
        "b"}},
      {"U+0085 is not whitespace",
       "a\xC2\x85"
       "b",
       {"a",
        "\xC2\x85"
        "b"}},
      {"U+FEFF is whitespace", "\xEF\xBB\xBF\xEF\xBB\xBF!", {"\xEF\xBB\xBF", "\xEF\xBB\xBF", "!"}},
      {"Cyrillic word joins its space",
       "a \xD0\xBC\xD0\xB8\xD1\x80",
       {"a", " \xD0\xBC\xD0\xB8\xD1\x80"}},
      {"Chinese word joins its space",
       " \xE4\xB8\xAD\xE6\x96\x87!",
       {" \xE4\xB8\xAD\xE6\x96\x87", "!"}},
      {"emoji are other characters",
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 x",
       {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", " x"}},
      {"sentence", "hello world!!! ok", {"hello", " world", "!!!", " ok"}},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one failed.
  for (const PieceCase& c : cases) EXPECT_EQ(piecesOf(c.text), c.pieces) << c.label;
}

TEST(UnicodeClassesTest, ClassifiesByCategoryAndThePatternsWhitespaceList) {
  struct ClassCase {
    char32_t codePoint;
    CharClass expected;
  };
  // The class follows the Unicode category rather than the look of a character: U+216B, a Roman
  // numeral, is a number, and the combining accent U+0301 is neither letter nor number. The value
  // 0x110000 lies one past the last code point and has to come back as kOther, so callers may pass
  // it.
  const std::vector<ClassCase> cases = {
      {U'a', CharClass::kLetter},          {U'\u00AA', CharClass::kLetter},
      {U'\u02B0', CharClass::kLetter},     {U'\u4E00', CharClass::kLetter},
      {U'\U00031350', CharClass::kLetter},  // CJK Extension H, new in Unicode 15.0
      {U'7', CharClass::kNumber},          {U'\u00B2', CharClass::kNumber},
      {U'\u216B', CharClass::kNumber},     {U'\U0001F100', CharClass::kNumber},
      {U'\u0085', CharClass::kOther},      {U'\uFEFF', CharClass::kWhitespace},
      {U'\u3000', CharClass::kWhitespace}, {U'\u200B', CharClass::kOther},
      {U'\u180E', CharClass::kOther},      {U'\u0301', CharClass::kOther},
      {U'\U0010FFFF', CharClass::kOther},  {char32_t{0x110000}, CharClass::kOther},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(classOf(c.codePoint), c.expected) << std::hex << uint32_t(c.codePoint);
  }
  // 0x2000 and 0x200A are the two ends of a run of spaces. U+200B, directly after it, is expected
  // as kOther in the list above.
  for (const char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                           0x2029, 0x202F, 0x205F}) {
    EXPECT_EQ(classOf(c), CharClass::kWhitespace) << std::hex << uint32_t(c);
  }
}

}  // namespace
}  // namespace quillet::tokenizer
