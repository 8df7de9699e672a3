/*
 * Checks a memo that maps pieces of text to their token ranks, first alone and then inside the
 * cl100k encoder. The direct tests store pieces and look them up again, covering ownership of the
 * key and the limits on pieces and bytes. The last test passes one memo through many encode and
 * count calls and compares the ids with those of the fixture's helper, which is given no memo.
 */
#include "piece_memo.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cl100k_fixture.h"

namespace quillet::tokenizer {
namespace {

using testing::cl100k;
using testing::idsOf;

// A missing piece and a piece stored without ranks both come back as an empty vector, so tests for
// absence ask find directly.
std::vector<uint32_t> found(const PieceMemo& memo, std::string_view piece) {
  const auto ranks = memo.find(piece);
  return ranks ? std::vector<uint32_t>(ranks->begin(), ranks->end()) : std::vector<uint32_t>{};
}

TEST(PieceMemoTest, KeepsItsOwnCopyOfEachPiece) {
  PieceMemo memo;
  std::string piece = " unremarkably";
  memo.remember(piece, std::vector<uint32_t>{1, 2, 3});
  piece[1] = 'U';  // the caller's buffer is reused for the next text
  EXPECT_EQ(found(memo, " unremarkably"), (std::vector<uint32_t>{1, 2, 3}));
  // The changed buffer now reads " Unremarkably". A memo that kept a view of it would have lost
  // the original key.
  EXPECT_FALSE(memo.find(piece).has_value());
}

TEST(PieceMemoTest, ForgetsEverythingInsteadOfGrowingPastItsBudget) {
  PieceMemo memo;
  for (size_t i = 0; i < PieceMemo::kMaxPieces; ++i) {
    memo.remember("piece " + std::to_string(i), std::vector<uint32_t>{uint32_t(i)});
  }
  EXPECT_EQ(memo.size(), PieceMemo::kMaxPieces);
  // Filling the memo exactly to its limit drops nothing. The next new piece clears it and is then
  // stored, which leaves a size of 1.
  memo.remember("one more", std::vector<uint32_t>{7});
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(found(memo, "one more"), std::vector<uint32_t>{7});
  EXPECT_FALSE(memo.find("piece 0").has_value());

  // A piece as long as the whole byte budget is not stored, and it must not clear the memo either:
  // "one more" is still there afterwards.
  const std::string huge(PieceMemo::kMaxBytes, '!');
  memo.remember(huge, std::vector<uint32_t>{1});
  EXPECT_FALSE(memo.find(huge).has_value());
  EXPECT_EQ(found(memo, "one more"), std::vector<uint32_t>{7});
}

// Made-up words, nearly all merged from several tokens, more of them than the memo keeps, so
// that it forgets in the middle of a text.
std::string manyDistinctWords() {
  // The fixed seed repeats the same words on each run, so a failure can be reproduced.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text;
  // One and a half times the piece limit forces at least one clearing. With 11 random letters a
  // word, repeats are too rare to matter.
  for (size_t i = 0; i < PieceMemo::kMaxPieces + PieceMemo::kMaxPieces / 2; ++i) {
    text += ' ';
    for (int j = 0; j < 11; ++j) text += char(letter(random));
  }
  return text;
}

TEST(PieceMemoTest, AMemoKeptAcrossCallsChangesNoResult) {
  const std::vector<std::string> texts = {
      "Hello world, hello again: unremarkable unremarkably.",
      manyDistinctWords(),
      "unremarkable Hello world! \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 unremarkably",
  };
  // The memo lives outside both loops, so the second round starts with whatever the first one left
  // behind.
  PieceMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      std::vector<uint32_t> ids;
      ASSERT_TRUE(cl100k().encode(text, ids, memo).ok());
      EXPECT_EQ(ids, idsOf(text)) << "round " << round << ": " << text.substr(0, 40);
      EXPECT_EQ(cl100k().countTokens(text, memo).value(), ids.size());
    }
  }
}

}  // namespace
}  // namespace quillet::tokenizer
