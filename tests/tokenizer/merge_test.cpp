#include "merge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cl100k_fixture.h"

namespace quillet::tokenizer {
namespace {

// The rule exactly as stated: rescan every neighbouring pair, join the lowest-ranked one
// (leftmost among equals), stop when no pair has a rank; parts without a rank are dropped.
std::vector<uint32_t> referenceMerge(const RankTable& ranks, std::string_view piece) {
  std::vector<std::string> parts;
  for (const char byte : piece) parts.emplace_back(1, byte);
  while (parts.size() >= 2) {
    size_t best = 0;
    uint32_t bestRank = RankTable::kNoRank;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const uint32_t rank = ranks.rankOf(parts[i] + parts[i + 1]);
      if (rank < bestRank) {
        bestRank = rank;
        best = i;
      }
    }
    if (bestRank == RankTable::kNoRank) break;
    parts[best] += parts[best + 1];
    parts.erase(parts.begin() + long(best) + 1);
  }
  std::vector<uint32_t> result;
  for (const std::string& part : parts) {
    if (const uint32_t rank = ranks.rankOf(part); rank != RankTable::kNoRank) {
      result.push_back(rank);
    }
  }
  return result;
}

template <class Merge>
std::vector<uint32_t> collect(Merge merge, const RankTable& ranks, std::string_view piece) {
  std::vector<uint32_t> result;
  merge(ranks, piece, [&](uint32_t rank) { result.push_back(rank); });
  return result;
}

const RankTable& cl100kRanks() {
  static const RankTable table = RankTable::fromText(testing::cl100kRankText()).value();
  return table;
}

// Pieces that exercise long merge chains and ties: runs of one byte, repeated words, code
// punctuation, multi-byte characters, and random bytes (many pairs without a rank).
std::vector<std::string> samplePieces() {
  std::vector<std::string> pieces = {
      "!",
      // Short runs whose equal-ranked pairs give other parts when joined from the right.
      std::string(6, '!'),
      std::string(17, '='),
      std::string(19, '-'),
      std::string(200, '!'),
      std::string(333, ' '),
      std::string(129, '='),
      "abababababababababababababababababab",
      "----====----====----====\r\n\r\n",
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xE4\xB8\xAD\xE6\x96\x87",
  };
  std::mt19937 random(20261215);
  const std::string alphabet = " !\"#(){}[]<>=-_.,;:*&|/\\abcdeXYZ0123\t\r\n\xC3\xA9\xE2\x80\x94";
  for (int round = 0; round < 300; ++round) {
    const size_t length = 1 + random() % 400;
    std::string piece;
    for (size_t i = 0; i < length; ++i) {
      piece.push_back(round % 3 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()]);
    }
    pieces.push_back(piece);
  }
  return pieces;
}

TEST(MergeTest, EveryPathGivesThePartsOfTheQuadraticRule) {
  const RankTable& ranks = cl100kRanks();
  auto shortMerge = [](const RankTable& r, std::string_view p, auto&& visit) {
    mergeShortPiece(r, p, visit);
  };
  MergeScratch scratch;  // shared on purpose: left-overs of one piece must not leak into the next
  auto longMerge = [&](const RankTable& r, std::string_view p, auto&& visit) {
    mergeLongPiece(r, p, scratch, visit);
  };
  auto dispatched = [&](const RankTable& r, std::string_view p, auto&& visit) {
    mergePiece(r, p, scratch, visit);
  };
  for (const std::string& piece : samplePieces()) {
    const std::vector<uint32_t> expected = referenceMerge(ranks, piece);
    EXPECT_EQ(collect(longMerge, ranks, piece), expected) << piece;
    EXPECT_EQ(collect(dispatched, ranks, piece), expected) << piece;
    if (piece.size() <= kShortPieceLimit) {
      EXPECT_EQ(collect(shortMerge, ranks, piece), expected) << piece;
    }
  }
}

TEST(MergeTest, DropsPartsWithoutARank) {
  // A table without single bytes: "ab" joins, the lone "c" has no rank and is dropped.
  const RankTable ranks = RankTable::fromText("! 0 YWI=").value();  // "ab"
  MergeScratch scratch;
  auto dispatched = [&](const RankTable& r, std::string_view p, auto&& visit) {
    mergePiece(r, p, scratch, visit);
  };
  EXPECT_EQ(collect(dispatched, ranks, "abc"), std::vector<uint32_t>{0});
  EXPECT_EQ(collect(dispatched, ranks, std::string(150, 'c')), std::vector<uint32_t>{});
}

}  // namespace
}  // namespace quillet::tokenizer
