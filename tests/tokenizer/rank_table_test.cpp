/*
 * Checks the text form of a rank table, where a line holds a marker field, a first rank and then
 * base64 byte sequences that take consecutive ranks. The full cl100k table is read and probed at
 * its ends, then small texts cover several lines, the largest rank and malformed input. Parsing
 * gives either a table to query with rankOf or an error that names the line or the rank.
 */
#include "rank_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl100k_fixture.h"

namespace quillet::tokenizer {
namespace {

TEST(RankTableTest, DecodesTheCommittedCl100kTable) {
  const Result<RankTable> table = RankTable::fromText(testing::cl100kRankText());
  ASSERT_TRUE(table.ok()) << table.error();
  // With 100256 entries, ranks counted from 0 end at 100255, the rank expected for " Conveyor"
  // below.
  EXPECT_EQ(table.value().size(), 100256u);
  EXPECT_EQ(table.value().rankOf("!"), 0u);
  EXPECT_EQ(table.value().rankOf("hello"), 15339u);
  EXPECT_EQ(table.value().rankOf(" Conveyor"), 100255u);
  // The end-of-text marker is a special token and not part of the ranks, so looking up its
  // spelling must miss.
  EXPECT_EQ(table.value().rankOf("<|endoftext|>"), RankTable::kNoRank);
  EXPECT_EQ(table.value().rankOf(""), RankTable::kNoRank);
  // Each single byte needs a rank, because merging starts from bytes; without one, some input
  // could not be encoded.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_NE(table.value().rankOf(std::string(1, char(byte))), RankTable::kNoRank) << byte;
  }
}

TEST(RankTableTest, ReadsSeveralLinesEachWithItsFirstRank) {
  // "a" "b" from 0, "cd" from 10, with empty lines around.
  const Result<RankTable> table = RankTable::fromText("\n! 0 YQ== Yg==\n\nx 10 Y2Q=\n");
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table.value().size(), 3u);
  EXPECT_EQ(table.value().rankOf("a"), 0u);
  EXPECT_EQ(table.value().rankOf("b"), 1u);
  EXPECT_EQ(table.value().rankOf("cd"), 10u);
  EXPECT_EQ(table.value().rankOf("c"), RankTable::kNoRank);
}

TEST(RankTableTest, HoldsRanksUpToTheLargestASlotKeeps) {
  // "abc" packs into a slot, whose rank shares a word with the length.
  const Result<RankTable> table = RankTable::fromText("! 268435455 YWJj");
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table.value().rankOf("abc"), RankTable::kMaxRank);
  EXPECT_EQ(RankTable::fromText("! 268435456 YWJj").error(),
            "Malformed rank table: rank out of range on line 1");
}

TEST(RankTableTest, RefusesMalformedTables) {
  struct MalformedCase {
    const char* label;
    const char* text;
    const char* error;
  };
  const std::vector<MalformedCase> cases = {
      {"rank not a number", "! x YQ==", "Malformed rank table: bad first rank on line 1"},
      {"rank missing", "!", "Malformed rank table: bad first rank on line 1"},
      {"rank too large", "! 4294967295 YQ==", "Malformed rank table: rank out of range on line 1"},
      {"unpadded base64", "! 0 YQ", "Malformed rank table: bad base64 on line 1"},
      {"outside the alphabet", "! 0 Y-==", "Malformed rank table: bad base64 on line 1"},
      {"non-zero padding bits", "! 0 YR==", "Malformed rank table: bad base64 on line 1"},
      {"empty field", "\n! 0 YQ==  Yg==", "Malformed rank table: bad base64 on line 2"},
      {"duplicate sequence",
       "! 0 YQ== YQ==", "Malformed rank table: duplicate byte sequence of rank 1"},
  };
  for (const MalformedCase& c : cases) {
    const Result<RankTable> table = RankTable::fromText(c.text);
    ASSERT_FALSE(table.ok()) << c.label;
    EXPECT_EQ(table.error(), c.error) << c.label;
  }
}

}  // namespace
}  // namespace quillet::tokenizer
