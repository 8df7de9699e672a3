/*
 * Produces the ranks of a text, or just their number, through one loop that counting and encoding
 * share; only the visitor given to it differs. A text holding a special token fails before any
 * rank is visited. Otherwise the repaired text is scanned piece by piece: a piece with a rank of
 * its own is one token, and for the others the ranks come from the memo or, failing that, from a
 * merge whose result is then remembered.
 */
#include "bpe_encoder.h"

#include <string>

#include "merge.h"
#include "piece_scanner.h"
#include "utf8.h"

namespace quillet::tokenizer {
namespace {

constexpr std::string_view kSpecialTokenMessage =
    "The text contains a special token that is not allowed: ";
constexpr std::string_view kUnknownEncodingMessage = "Unknown encoding";

}  // namespace

template <class Visit>
Result<size_t> BpeEncoder::forEachToken(std::string_view text, PieceMemo& memo,
                                        Visit&& visit) const {
  // Special tokens are ASCII and the UTF-8 repair never touches ASCII bytes, so the raw text
  // can be searched before the repair.
  if (const auto special = findFirstSpecialToken(text, specialTokens_)) {
    return Failure{std::string(kSpecialTokenMessage) + std::string(special->text)};
  }
  const WellFormedUtf8 wellFormed(text);
  PieceScanner scanner(wellFormed.view());
  MergeScratch scratch;
  std::vector<uint32_t> merged;
  size_t count = 0;
  std::string_view piece;
  while (scanner.next(piece)) {
    const uint32_t wholeRank = ranks_.rankOf(piece);
    if (wholeRank != RankTable::kNoRank) {
      ++count;
      visit(wholeRank);
      continue;
    }
    std::span<const uint32_t> parts;
    if (const auto remembered = memo.find(piece)) {
      parts = *remembered;
    } else {
      merged.clear();
      mergePiece(ranks_, piece, scratch, [&merged](uint32_t rank) { merged.push_back(rank); });
      memo.remember(piece, merged);
      // Reads the merge result itself instead of asking the memo again, since remember() stores
      // nothing for a piece whose cost exceeds its byte limit.
      parts = merged;
    }
    count += parts.size();
    for (const uint32_t rank : parts) visit(rank);
  }
  return count;
}

Result<size_t> BpeEncoder::countTokens(std::string_view text) const {
  PieceMemo memo;
  return countTokens(text, memo);
}

// The memo is keyed by piece bytes alone, so it may be lent only to encoders over the same ranks.
// The call writes to it although the encoder is const, so concurrent calls need separate memos.
Result<size_t> BpeEncoder::countTokens(std::string_view text, PieceMemo& memo) const {
  return forEachToken(text, memo, [](uint32_t) {});
}

Result<size_t> BpeEncoder::encode(std::string_view text, std::vector<uint32_t>& ids) const {
  PieceMemo memo;
  return encode(text, ids, memo);
}

Result<size_t> BpeEncoder::encode(std::string_view text, std::vector<uint32_t>& ids,
                                  PieceMemo& memo) const {
  // The special-token check runs before the first id is appended, so a failure appends none.
  return forEachToken(text, memo, [&ids](uint32_t rank) { ids.push_back(rank); });
}

Result<BpeEncoder> getEncoding(std::string_view name, std::string_view rankText) {
  // Checked here as well as in the overload below, so that an unknown name fails before the rank
  // text is decoded.
  if (name != kCl100kBase) return Failure{std::string(kUnknownEncodingMessage)};
  return getEncoding(name, RankTable::fromText(rankText));
}

Result<BpeEncoder> getEncoding(std::string_view name, Result<RankTable> ranks) {
  if (name != kCl100kBase) return Failure{std::string(kUnknownEncodingMessage)};
  if (!ranks.ok()) return Failure{ranks.error()};
  return BpeEncoder(std::move(ranks).value(), kCl100kSpecialTokens);
}

}  // namespace quillet::tokenizer
