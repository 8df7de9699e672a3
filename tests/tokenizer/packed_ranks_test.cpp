/*
 * Builds packed rank tables by hand and checks what the decoder makes of them. A small encoder
 * turns pairs of ranks into six-character records, and a record's place in the text is its rank,
 * so later records can refer to earlier ones. Each test announces a record count to a decoder,
 * adds the text in one or more pieces and then calls finish for either a table or an error
 * message. The tests cover splitting, long sequences and malformed input.
 */
#include "packed_ranks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillet::tokenizer {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The record of a rank made of two lower ranks (or of one byte, with right == kOneByte).
std::string record(uint32_t left, uint32_t right) {
  std::string chars;
  for (const uint32_t field : {left, right}) {
    // Each field is written as three base-64 digits, highest first, so it can hold 18 bits. For
    // 'a', 97 splits into 0, 1 and 33, which gives "ABh".
    for (const int shift : {12, 6, 0}) chars += kAlphabet[(field >> shift) & 63];
  }
  return chars;
}

// The cast to uint8_t matters where char is signed: a byte above 127 would otherwise widen to a
// huge field value.
std::string oneByte(char byte) { return record(uint8_t(byte), PackedRankDecoder::kOneByte); }

// "a", "b", "ab", "aab", "bab".
const std::string kSmallTable =
    oneByte('a') + oneByte('b') + record(0, 1) + record(0, 2) + record(1, 2);

TEST(PackedRankDecoderTest, DecodesRecordsArrivingInAnyWholePieces) {
  // Splits fall on record boundaries and include both ends, so one of the two pieces is empty in
  // the first and last rounds.
  for (size_t split = 0; split <= kSmallTable.size(); split += PackedRankDecoder::kRecordChars) {
    PackedRankDecoder decoder(5);
    decoder.add(std::string_view(kSmallTable).substr(0, split));
    decoder.add(std::string_view(kSmallTable).substr(split));
    // finish is called on an rvalue and uses the decoder up, which is why every split gets a new
    // one.
    const Result<RankTable> table = std::move(decoder).finish();
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table.value().size(), 5u);
    EXPECT_EQ(table.value().rankOf("a"), 0u);
    EXPECT_EQ(table.value().rankOf("b"), 1u);
    EXPECT_EQ(table.value().rankOf("ab"), 2u);
    EXPECT_EQ(table.value().rankOf("aab"), 3u);
    EXPECT_EQ(table.value().rankOf("bab"), 4u);
    // No record joins "b" and "a" in that order, so the lookup must miss although both bytes have
    // ranks.
    EXPECT_EQ(table.value().rankOf("ba"), RankTable::kNoRank);
  }
}

TEST(PackedRankDecoderTest, JoinsSequencesLongerThanASlotHolds) {
  // Doubling "ab" gives sequences longer than a slot packs, and more bytes than the decoder
  // reserved for seven records.
  const std::string records = oneByte('a') + oneByte('b') + record(0, 1) + record(2, 2) +
                              record(3, 3) + record(4, 4) + record(5, 5);
  // The lengths by rank are 1, 1, 2, 4, 8, 16 and 32 bytes, 64 in total.
  PackedRankDecoder decoder(7);
  decoder.add(records);
  const Result<RankTable> table = std::move(decoder).finish();
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table.value().rankOf("abababababababab"), 5u);
  EXPECT_EQ(table.value().rankOf("abababab"), 4u);
  EXPECT_EQ(table.value().rankOf("abababababababababababababababab"), 6u);
}

TEST(PackedRankDecoderTest, RefusesMalformedRecords) {
  struct MalformedCase {
    const char* label;
    std::string records;
    size_t recordCount;
    const char* message;
  };
  // A record may refer only to ranks below its own. In record(1, 0) at rank 1 the left part is the
  // record itself, and in record(0, 2) at rank 1 the right part comes later.
  const std::vector<MalformedCase> cases = {
      {"a partial record", oneByte('a') + "AAA", 2,
       "Malformed packed rank table: a partial record"},
      {"a rank made of itself", oneByte('a') + record(1, 0), 2,
       "Malformed packed rank table: bad record of rank 1"},
      {"a rank made of a later one", oneByte('a') + record(0, 2) + oneByte('b'), 3,
       "Malformed packed rank table: bad record of rank 1"},
      {"a byte value above 255", record(256, PackedRankDecoder::kOneByte), 1,
       "Malformed packed rank table: bad record of rank 0"},
      {"outside the alphabet", "AAA-AA", 1, "Malformed packed rank table: bad record of rank 0"},
      {"a repeated sequence", oneByte('a') + oneByte('b') + record(0, 1) + record(0, 1), 4,
       "Malformed packed rank table: duplicate byte sequence of rank 3"},
      {"fewer records than announced", oneByte('a'), 3,
       "Malformed packed rank table: 2 of 3 records"},
      {"more records than announced", oneByte('a') + oneByte('b'), 1,
       "Malformed packed rank table: more records than the 1 announced"},
  };
  for (const MalformedCase& c : cases) {
    PackedRankDecoder decoder(c.recordCount);
    decoder.add(c.records);
    // For the case that announces 3 records this brings the count to 2, hence "2 of 3". In the
    // other cases the earlier failure has to survive this call, since its message is the one
    // expected.
    decoder.add(oneByte('z'));  // ignored after a failure, counted otherwise
    const Result<RankTable> table = std::move(decoder).finish();
    ASSERT_FALSE(table.ok()) << c.label;
    EXPECT_EQ(table.error(), c.message) << c.label;
  }
}

}  // namespace
}  // namespace quillet::tokenizer
