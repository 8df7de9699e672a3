#pragma once

// Performance notes: merging is the costly step (perf: the scan for the lowest pair and the
// pair lookups), and texts repeat their pieces: the same identifiers in code, the same words in
// any language, and the same conversation counted again after every message. Remembering the
// parts of each merged piece skips the merge of every repeat. Measured natively on the
// benchmark texts (MB/s without -> with, within one call): code 42 -> 63, English 84 -> 90,
// mixed scripts 47 -> 103. Kept across calls, it takes a text counted again (which is what the
// send flow does) natively to about 195 (English), 250 (code) and 250 (mixed) MB/s, and in
// WebAssembly to 130-180, against 50-80 for a first count. A byte-at-a-time FNV hash
// here cost English about a quarter of its speed; words of 8 bytes fixed that. The memo copies
// what it keeps and forgets everything when its budget is spent, so its memory is bounded
// however many calls it serves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillet::tokenizer {

// The token ranks of merged pieces, by the piece's bytes, within a fixed memory budget.
class PieceMemo {
 public:
  // Pieces and bytes (piece bytes plus four per rank) kept before everything is forgotten.
  static constexpr size_t kMaxPieces = size_t{1} << 15;
  static constexpr size_t kMaxBytes = size_t{2} << 20;

  // The ranks remembered for `piece`, if any; valid until the next remember().
  std::optional<std::span<const uint32_t>> find(std::string_view piece) const;

  // Remembers a copy of `piece` with `ranks`. When the budget would be exceeded, everything
  // remembered so far is forgotten first; a piece larger than the whole budget is not kept.
  void remember(std::string_view piece, std::span<const uint32_t> ranks);

  // The number of pieces remembered.
  size_t size() const { return used_; }

 private:
  struct Entry {
    uint32_t length;     // 0 marks an empty entry: pieces are never empty
    uint32_t hashTag;    // the hash's upper half, to skip most byte comparisons
    uint32_t firstByte;  // into bytes_
    uint32_t firstRank;  // into ranks_
    uint32_t rankCount;
  };

  size_t locate(std::string_view piece, uint64_t hash) const;
  void grow();
  void forget();

  std::vector<Entry> entries_;
  std::vector<char> bytes_;
  std::vector<uint32_t> ranks_;
  size_t used_ = 0;
};

}  // namespace quillet::tokenizer
