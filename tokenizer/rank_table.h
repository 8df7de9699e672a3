#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace quillet::tokenizer {

// The byte sequences of an encoding and their ranks, looked up from bytes to rank.
class RankTable {
 public:
  static constexpr uint32_t kNoRank = UINT32_MAX;

  // Decodes the stored text form: lines of fields separated by single spaces, the first field
  // ignored, the second the decimal rank of the third, every further field one byte sequence
  // in standard base64 with the ranks counting up by one; empty lines are skipped.
  static Result<RankTable> fromText(std::string_view text);

  // The rank of `bytes`, or kNoRank.
  uint32_t rankOf(std::string_view bytes) const;
  // The number of byte sequences held.
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t offset;  // into bytes_
    uint32_t length;
    uint32_t rank;
  };
  struct Slot {
    uint32_t hashTag;  // the hash's upper half, to skip most string comparisons
    uint32_t entry;    // index into entries_ plus one; 0 marks an empty slot
  };

  RankTable() = default;
  bool insert(uint32_t offset, uint32_t length, uint32_t rank);
  void buildIndex();

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  uint64_t slotMask_ = 0;
};

}  // namespace quillet::tokenizer
