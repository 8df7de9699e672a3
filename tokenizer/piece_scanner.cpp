// Performance notes: the scan is 10-20% of a count (perf natively, V8's profiler on the
// WebAssembly build). Each code point is decoded once per alternative that looks at it and
// classified by table: ASCII with one load, the rest through the two-stage table; the ASCII
// table gained about a tenth on English text in WebAssembly. Runs (letters, other characters,
// whitespace) are consumed in one pass, so the scan is linear in the text; the only
// backtracking the pattern needs (alternatives 5 and 6) is resolved by remembering the last
// line break and the last code point of the run.
#include "piece_scanner.h"

#include <array>

#include "unicode_classes.h"
#include "utf8.h"

namespace quillet::tokenizer {
namespace {

constexpr char32_t kApostrophe = U'\'';
constexpr char32_t kSpace = U' ';
constexpr size_t kMaxNumbersPerPiece = 3;

// The contraction suffixes of alternative 1, lower case; matched in any ASCII letter case.
constexpr std::array<std::string_view, 7> kContractionSuffixes = {"s", "t",  "re", "ve",
                                                                  "m", "ll", "d"};

bool isLineBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Length of the contraction starting with the apostrophe at text[pos], or 0.
size_t contractionLength(std::string_view text, size_t pos) {
  const std::string_view rest = text.substr(pos + 1);
  for (const std::string_view suffix : kContractionSuffixes) {
    if (rest.size() < suffix.size()) continue;
    bool matches = true;
    for (size_t i = 0; i < suffix.size() && matches; ++i) {
      matches = asciiLower(rest[i]) == suffix[i];
    }
    if (matches) return 1 + suffix.size();
  }
  return 0;
}

class Reader {
 public:
  explicit Reader(std::string_view text)
      : data_(reinterpret_cast<const unsigned char*>(text.data())), size_(text.size()) {}

  size_t size() const { return size_; }
  DecodedCodePoint at(size_t pos) const { return decodeWellFormedUtf8(data_ + pos); }
  CharClass classAt(size_t pos) const { return classOf(at(pos).codePoint); }

  // End of the run of code points of class `wanted` starting at pos.
  size_t skipClass(size_t pos, CharClass wanted) const {
    while (pos < size_) {
      const DecodedCodePoint d = at(pos);
      if (classOf(d.codePoint) != wanted) break;
      pos += d.length;
    }
    return pos;
  }

  // End of the run of CR and LF starting at pos.
  size_t skipLineBreaks(size_t pos) const {
    while (pos < size_ && isLineBreak(data_[pos])) ++pos;
    return pos;
  }

 private:
  const unsigned char* data_;
  size_t size_;
};

}  // namespace

size_t PieceScanner::pieceEnd(size_t pos) const {
  const Reader reader(text_);
  const DecodedCodePoint first = reader.at(pos);
  const char32_t c = first.codePoint;
  const size_t afterFirst = pos + first.length;

  // 1. Contractions.
  if (c == kApostrophe) {
    if (const size_t length = contractionLength(text_, pos)) return pos + length;
  }
  // 2. Letters, optionally led by one character that is no line break, letter or number.
  const CharClass cls = classOf(c);
  if (cls == CharClass::kLetter) return reader.skipClass(pos, CharClass::kLetter);
  if (cls != CharClass::kNumber && !isLineBreak(c) && afterFirst < reader.size() &&
      reader.classAt(afterFirst) == CharClass::kLetter) {
    return reader.skipClass(afterFirst, CharClass::kLetter);
  }
  // 3. One to three numbers.
  if (cls == CharClass::kNumber) {
    size_t end = afterFirst;
    for (size_t count = 1; count < kMaxNumbersPerPiece && end < reader.size(); ++count) {
      const DecodedCodePoint d = reader.at(end);
      if (classOf(d.codePoint) != CharClass::kNumber) break;
      end += d.length;
    }
    return end;
  }
  // 4. Other characters, optionally led by a space, then any line breaks.
  if (c == kSpace && afterFirst < reader.size() &&
      reader.classAt(afterFirst) == CharClass::kOther) {
    return reader.skipLineBreaks(reader.skipClass(afterFirst, CharClass::kOther));
  }
  if (cls == CharClass::kOther) {
    return reader.skipLineBreaks(reader.skipClass(pos, CharClass::kOther));
  }

  // Whitespace: 5 ends after the run's last line break, 6 leaves the run's last code point to
  // the next piece when something other than whitespace follows, 7 takes the whole run.
  size_t end = pos;
  size_t afterLastLineBreak = 0;
  size_t lastStart = pos;
  while (end < reader.size()) {
    const DecodedCodePoint d = reader.at(end);
    if (classOf(d.codePoint) != CharClass::kWhitespace) break;
    if (isLineBreak(d.codePoint)) afterLastLineBreak = end + d.length;
    lastStart = end;
    end += d.length;
  }
  if (afterLastLineBreak != 0) return afterLastLineBreak;
  if (end == reader.size() || lastStart == pos) return end;
  return lastStart;
}

}  // namespace quillet::tokenizer
