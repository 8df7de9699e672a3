#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "piece_memo.h"
#include "rank_table.h"
#include "result.h"
#include "special_tokens.h"

namespace quillet::tokenizer {

// The name of the one encoding the program uses.
inline constexpr std::string_view kCl100kBase = "cl100k_base";

// A byte-pair encoder: splits a text into pieces, then each piece into ranked byte sequences.
// It keeps nothing between calls, so one instance may serve any number of callers at once; a
// caller that counts related texts one after another may lend it a PieceMemo to keep.
class BpeEncoder {
 public:
  BpeEncoder(RankTable ranks, std::span<const SpecialToken> specialTokens)
      : ranks_(std::move(ranks)), specialTokens_(specialTokens) {}

  // The number of tokens of the UTF-8 `text`, or the special-token failure; invalid UTF-8
  // (including encoded lone surrogates) counts as U+FFFD.
  Result<size_t> countTokens(std::string_view text) const;
  // The same, remembering merged pieces in `memo` and reusing what it already holds.
  Result<size_t> countTokens(std::string_view text, PieceMemo& memo) const;

  // Appends the token ids of the UTF-8 `text` to `ids` and returns how many were appended, or
  // the special-token failure (then `ids` is unchanged).
  Result<size_t> encode(std::string_view text, std::vector<uint32_t>& ids) const;
  // The same, remembering merged pieces in `memo` and reusing what it already holds.
  Result<size_t> encode(std::string_view text, std::vector<uint32_t>& ids, PieceMemo& memo) const;

 private:
  template <class Visit>
  Result<size_t> forEachToken(std::string_view text, PieceMemo& memo, Visit&& visit) const;

  RankTable ranks_;
  std::span<const SpecialToken> specialTokens_;
};

// The encoder called `name` built from its rank table text, or "Unknown encoding" for a name
// without an encoder, or the table's decoding failure.
Result<BpeEncoder> getEncoding(std::string_view name, std::string_view rankText);

// The encoder called `name` over a table decoded by other means, or "Unknown encoding", or the
// table's decoding failure.
Result<BpeEncoder> getEncoding(std::string_view name, Result<RankTable> ranks);

}  // namespace quillet::tokenizer
