#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::tokenizer {

// Splits well-formed UTF-8 into the pieces of the cl100k_base split pattern, the seven ordered
// alternatives tried at each position, without a regular-expression engine:
//   1. '(s|t|re|ve|m|ll|d), ASCII letters in any case
//   2. [^\r\n\p{L}\p{N}]?\p{L}+
//   3. \p{N}{1,3}
//   4.  ?[^\s\p{L}\p{N}]+[\r\n]*
//   5. \s*[\r\n]+
//   6. \s+(?!\S)
//   7. \s+
// Every code point is matched by some alternative and none matches empty, so the pieces
// cover the text without gaps.
class PieceScanner {
 public:
  explicit PieceScanner(std::string_view wellFormedUtf8) : text_(wellFormedUtf8) {}

  // Stores the next piece and returns true, or returns false at the end of the text.
  bool next(std::string_view& piece) {
    if (pos_ == text_.size()) return false;
    const size_t end = pieceEnd(pos_);
    piece = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }

 private:
  size_t pieceEnd(size_t pos) const;

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace quillet::tokenizer
