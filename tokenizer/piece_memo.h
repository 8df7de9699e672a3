#pragma once

// Performance notes: merging is the costly step (perf: the scan for the lowest pair and the
// pair lookups), and a text repeats its pieces: the same identifiers in code, the same words in
// any language. Remembering the parts of each merged piece for the rest of one call skips the
// merge of every repeat. Measured natively on the benchmark texts (MB/s without -> with):
// code 42 -> 63, English 84 -> 90, mixed scripts 47 -> 103. A byte-at-a-time FNV hash here
// cost English about a quarter of its speed; words of 8 bytes fixed that. The memory lives for
// one call only, so the encoder still keeps nothing between calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillet::tokenizer {

// The token ranks of the pieces merged so far in one call, by the piece's bytes.
class PieceMemo {
 public:
  // The ranks remembered for `piece`, if any; valid until the next remember().
  std::optional<std::span<const uint32_t>> find(std::string_view piece) const;

  // Remembers `ranks` for `piece`, whose bytes must outlive this memo.
  void remember(std::string_view piece, std::span<const uint32_t> ranks);

 private:
  struct Entry {
    const char* bytes;  // null marks an empty entry
    uint32_t length;
    uint32_t hashTag;    // the hash's upper half, to skip most byte comparisons
    uint32_t firstRank;  // into ranks_
    uint32_t rankCount;
  };

  size_t locate(std::string_view piece, uint64_t hash) const;
  void grow();

  std::vector<Entry> entries_;
  std::vector<uint32_t> ranks_;
  size_t used_ = 0;
};

}  // namespace quillet::tokenizer
