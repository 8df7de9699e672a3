#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "result.h"

namespace quillet::tokenizer {

namespace rank_table_detail {

// Packed sequences are built both from loads and by joining packed sequences with shifts; the
// two agree only when the first byte loads lowest.
static_assert(std::endian::native == std::endian::little);

inline constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

inline uint64_t load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of a sequence of 1 to 8 bytes in one integer, the first byte lowest and zeros
// above the last, so that two sequences join by a shift and an or.
inline uint64_t packShort(const char* p, size_t n) {
  // Two loads that overlap for n < 8 put the same bytes in the same places.
  if (n >= 4) return load32(p) | (load32(p + n - 4) << (8 * (n - 4)));
  return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2))) |
         (uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1)));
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
  // The largest rank a table holds.
  static constexpr uint32_t kMaxRank = (1u << 28) - 1;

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
  // their slot; a longer one keeps its bytes in longBytes_ and where they start in the slot.
  static constexpr uint32_t kInlineBytes = 8;
  static constexpr uint8_t kEmptyControl = 0;
  static constexpr uint8_t kControlOccupied = 0x80;
  static constexpr unsigned kControlHashBits = 7;
  // A slot's rank and length share a word: the length in the low kLengthBits bits (kLongLength
  // for a sequence too long to pack), the rank above.
  static constexpr unsigned kLengthBits = 4;
  static constexpr uint32_t kLengthMask = (1u << kLengthBits) - 1;
  static constexpr uint32_t kLongLength = 0;
  struct Slot {
    // The packed bytes, or for a longer sequence where its bytes start in longBytes_ (low
    // half) and how many there are (high half); two words, so that a slot takes 12 bytes.
    uint32_t keyWords[2];
    uint32_t rankAndLength;

    uint64_t key() const {
      uint64_t key;
      std::memcpy(&key, keyWords, sizeof key);
      return key;
    }
    uint32_t rank() const { return rankAndLength >> kLengthBits; }
    uint32_t lengthCode() const { return rankAndLength & kLengthMask; }
  };

  // Where a sequence was put: for one or two bytes its index in shortRanks_ with kShortPlace
  // set, otherwise its slot. It lets a decoder that builds sequences out of earlier ones read
  // them back without keeping copies of its own.
  using Place = uint32_t;
  static constexpr Place kShortPlace = 1u << 31;
  static constexpr Place kNoPlace = UINT32_MAX;

  friend class PackedRankDecoder;

  // An empty table with room for `maxSequences` sequences.
  explicit RankTable(size_t maxSequences);

  // Adds `bytes` with `rank`; false when they are already there.
  bool insert(std::string_view bytes, uint32_t rank) { return place(bytes, rank) != kNoPlace; }
  // Adds `bytes` with `rank` and says where they went, or kNoPlace when already there.
  Place place(std::string_view bytes, uint32_t rank);
  // Adds the `length` (1 to kInlineBytes) bytes packed in `key`; as place().
  Place placePacked(uint64_t key, size_t length, uint32_t rank);
  // Room for a sequence of `length` bytes longer than kInlineBytes, plus kInlineBytes more, at
  // the end of longBytes_; valid until the next call that adds a sequence.
  char* longTail(size_t length);
  // Adds the `length` bytes written at longTail(); as place().
  Place placeLongTail(size_t length, uint32_t rank);

  // The length of the sequence at `place`.
  size_t lengthAt(Place place) const {
    if (place & kShortPlace) return (place & ~kShortPlace) < kTwoByteBase ? 1 : 2;
    const Slot& slot = slots_[place];
    return slot.lengthCode() == kLongLength ? slot.key() >> 32 : slot.lengthCode();
  }
  // The packed bytes of the sequence at `place`, which holds at most kInlineBytes.
  uint64_t packedAt(Place place) const {
    if (!(place & kShortPlace)) return slots_[place].key();
    const uint32_t index = place & ~kShortPlace;
    if (index < kTwoByteBase) return index;
    const uint32_t pair = index - kTwoByteBase;
    return (pair >> 8) | (uint64_t(pair & 0xFF) << 8);
  }
  // The bytes of the sequence at `place`, which holds more than kInlineBytes.
  const char* longBytesAt(Place place) const {
    return longBytes_.get() + uint32_t(slots_[place].key());
  }

  // The slot holding the sequence of 3 to kInlineBytes bytes packed in `key`, or the empty slot
  // where it would go; inline, since lookups of such sequences are most of the lookups.
  size_t locatePacked(uint64_t key, uint64_t hash, size_t length) const {
    const uint8_t control = controlOf(hash);
    for (size_t i = size_t(hash >> slotShift_);; i = (i + 1) & slotMask_) {
      const uint8_t seen = control_[i];
      if (seen == kEmptyControl ||
          (seen == control && slots_[i].key() == key && slots_[i].lengthCode() == length)) {
        return i;
      }
    }
  }
  // The slot holding `bytes`, more than kInlineBytes of them, or the empty slot where they
  // would go.
  size_t locateLong(std::string_view bytes, uint64_t hash) const;
  static Slot slotOf(uint64_t key, uint32_t rank, uint32_t lengthCode);
  // Claims the empty slot `i` for a sequence placed by `hash`.
  Place fill(size_t i, uint64_t hash, const Slot& slot);
  uint32_t longerRankOf(std::string_view bytes) const;
  uint8_t controlOf(uint64_t hash) const {
    return uint8_t(kControlOccupied |
                   ((hash >> (slotShift_ - kControlHashBits)) & ((1u << kControlHashBits) - 1)));
  }

  // The rank of 3 to kInlineBytes bytes, or kNoRank.
  uint32_t packedRankOf(std::string_view bytes) const {
    const uint64_t key = rank_table_detail::packShort(bytes.data(), bytes.size());
    const size_t i =
        locatePacked(key, rank_table_detail::hashShort(key, bytes.size()), bytes.size());
    return control_[i] == kEmptyControl ? kNoRank : slots_[i].rank();
  }

  std::unique_ptr<uint32_t[]> shortRanks_;
  std::unique_ptr<uint8_t[]> control_;
  // Left uninitialised: a slot is read only once its control byte says it is filled.
  std::unique_ptr<Slot[]> slots_;
  size_t slotMask_ = 0;
  unsigned slotShift_ = 0;  // 64 minus log2 of the slot count: a hash's top bits pick its slot
  std::unique_ptr<char[]> longBytes_;  // the bytes of every longer sequence, one after another
  size_t longBytesSize_ = 0;
  size_t longBytesCapacity_ = 0;
  size_t size_ = 0;
};

}  // namespace quillet::tokenizer
