#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "rank_table.h"
#include "result.h"

namespace quillet::tokenizer {

// Builds a rank table from the packed form that tools/tokenizer/pack-rank-table.mjs makes of
// the text form for the interface bundle: one record of six standard base64 characters per
// rank, in rank order from 0. A record holds two 18-bit fields, most significant character
// first: the ranks of the two lower-ranked sequences whose bytes joined are this rank's bytes,
// or, when the second field is kOneByte, the value of a one-byte sequence in the first.
// Records may arrive in several pieces, so that the text never has to sit in memory whole.
class PackedRankDecoder {
 public:
  static constexpr size_t kRecordChars = 6;
  static constexpr uint32_t kOneByte = (1u << 18) - 1;

  // A decoder expecting `recordCount` records in all.
  explicit PackedRankDecoder(size_t recordCount);

  // Decodes the next whole records. After a malformed one, the rest is ignored and finish()
  // reports it.
  void add(std::string_view records);

  // The table, or why the records did not make one.
  Result<RankTable> finish() &&;

 private:
  bool addRecord(const char* record);
  // Writes the bytes of the sequence at `place`, `length` of them, to `out`, which has room for
  // RankTable::kInlineBytes more.
  void copyBytes(RankTable::Place place, size_t length, char* out) const;

  size_t recordCount_;
  size_t decodedCount_ = 0;
  RankTable table_;
  // Where the table put each rank decoded so far; the table holds the bytes, so the decoder
  // keeps no copies of them.
  std::unique_ptr<RankTable::Place[]> places_;
  std::optional<Failure> failure_;
};

}  // namespace quillet::tokenizer
