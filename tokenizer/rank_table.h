#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace quillet::tokenizer {

namespace rank_table_detail {

inline constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

inline uint64_t load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of a sequence of 1 to 8 bytes in one integer; distinct for distinct sequences of
// one length, since the loads together cover every byte.
inline uint64_t packShort(const char* p, size_t n) {
  if (n >= 4) return load32(p) | (load32(p + n - 4) << 32);
  return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << 8) |
         (uint64_t(uint8_t(p[n - 1])) << 16);
}

// Multiplicative hashing: the product's top bits depend on every bit of the input.
inline uint64_t hashShort(uint64_t packed, size_t length) {
  return (packed ^ (uint64_t(length) << 59)) * kHashMultiplier;
}

}  // namespace rank_table_detail

// The byte sequences of an encoding and their ranks, looked up from bytes to rank.
class RankTable {
 public:
  static constexpr uint32_t kNoRank = UINT32_MAX;

  // Decodes the stored text form: lines of fields separated by single spaces, the first field
  // ignored, the second the decimal rank of the third, every further field one byte sequence
  // in standard base64 with the ranks counting up by one; empty lines are skipped.
  static Result<RankTable> fromText(std::string_view text);

  // The rank of `bytes`, or kNoRank.
  uint32_t rankOf(std::string_view bytes) const {
    switch (bytes.size()) {
      case 0:
        return kNoRank;
      case 1:
        return shortRanks_[uint8_t(bytes[0])];
      case 2:
        return shortRanks_[kTwoByteBase + (uint32_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]))];
      default:
        return bytes.size() <= kInlineBytes ? packedRankOf(bytes) : longerRankOf(bytes);
    }
  }
  // The number of byte sequences held.
  size_t size() const { return size_; }

 private:
  // Sequences of one and two bytes, where every merge starts, are indexed directly.
  static constexpr uint32_t kTwoByteBase = 256;
  static constexpr uint32_t kShortRankCount = kTwoByteBase + 65536;
  // Longer sequences sit in an open-addressing table. One control byte per slot, in an array
  // small enough to stay in cache, says whether the slot is empty and holds 7 bits of the
  // hash, so most probes never touch a slot. Sequences of up to kInlineBytes are packed into
  // their slot; a longer one keeps its hash there and its bytes in bytes_.
  static constexpr uint32_t kInlineBytes = 8;
  static constexpr uint8_t kEmptyControl = 0;
  static constexpr uint8_t kControlOccupied = 0x80;
  static constexpr unsigned kControlHashBits = 7;
  struct Slot {
    uint64_t key;    // the packed bytes, or the hash of a longer sequence
    uint32_t value;  // the rank, or for a longer sequence its index in longSequences_
    uint32_t length;
  };
  struct LongSequence {
    uint32_t offset;  // into bytes_
    uint32_t rank;
  };

  friend class PackedRankDecoder;

  // An empty table with room for `maxSequences` sequences.
  explicit RankTable(size_t maxSequences);
  // Adds `bytes` with `rank`; false when they are already there.
  bool insert(std::string_view bytes, uint32_t rank);
  // The slot holding `bytes` (at least 3 of them), or the empty slot where they would go.
  size_t locate(std::string_view bytes, uint64_t key, uint64_t hash) const;
  uint32_t longerRankOf(std::string_view bytes) const;
  uint8_t controlOf(uint64_t hash) const {
    return uint8_t(kControlOccupied |
                   ((hash >> (slotShift_ - kControlHashBits)) & ((1u << kControlHashBits) - 1)));
  }

  // The lookup of 3 to kInlineBytes bytes, inline: it is most of the lookups.
  uint32_t packedRankOf(std::string_view bytes) const {
    const uint64_t key = rank_table_detail::packShort(bytes.data(), bytes.size());
    const uint64_t hash = rank_table_detail::hashShort(key, bytes.size());
    const uint8_t control = controlOf(hash);
    const size_t mask = control_.size() - 1;
    for (size_t i = size_t(hash >> slotShift_);; i = (i + 1) & mask) {
      const uint8_t seen = control_[i];
      if (seen == kEmptyControl) return kNoRank;
      if (seen == control && slots_[i].key == key && slots_[i].length == bytes.size()) {
        return slots_[i].value;
      }
    }
  }

  std::vector<uint32_t> shortRanks_;
  std::vector<uint8_t> control_;
  std::vector<Slot> slots_;
  unsigned slotShift_ = 0;  // 64 minus log2 of the slot count: a hash's top bits pick its slot
  std::string bytes_;       // every decoded sequence, one after another
  std::vector<LongSequence> longSequences_;
  size_t size_ = 0;
};

}  // namespace quillet::tokenizer
