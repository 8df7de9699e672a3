// Performance notes: lookups dominate encoding (one per whole piece, more per merged piece)
// and the table is megabytes, so the cache lines a lookup touches are what matters (perf: over
// half the native run sat on the first load of a slot). Kept: one- and two-byte sequences in a
// direct array (every merge starts with two-byte pairs); for the rest, linear probing over a
// control-byte array (128 KiB, stays in cache) with 7 hash bits, so a miss rarely touches a
// slot, and sequences of up to 8 bytes (over 90% of lookups) packed into their 16-byte slot,
// so a hit touches one line; one multiply per hash, its top bits choosing the slot. Rejected:
// 8-byte slots of hash tag + entry index with the bytes in a side array (three lines per hit);
// looking up pieces sixteen at a time with every first probe loaded up front, to overlap the
// misses (15-30% slower, natively and in WebAssembly); 12-byte slots (rank and length in one
// word, 1.5 MB instead of 2 to touch at start-up): building the table in Node and throughput
// both stayed within noise (medians of 13-15 interleaved runs moved 3-5% either way).
// Decoding reads each character twice (field end, then four at a time through a table) and
// writes straight into the table; a first version (bytes appended one by one) took 7.8 ms
// natively, this one about 4.
#include "rank_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "base64_values.h"
#include "same_bytes.h"

namespace quillet::tokenizer {
namespace {

using rank_table_detail::hashShort;
using rank_table_detail::kHashMultiplier;
using rank_table_detail::packShort;

constexpr char kFieldSeparator = ' ';
constexpr char kLineSeparator = '\n';
constexpr char kPadding = '=';
// Slots per sequence at least kLoadDenominator / kLoadNumerator, rounded up to a power of two.
constexpr size_t kLoadNumerator = 4;
constexpr size_t kLoadDenominator = 5;

bool endsField(const char* p, const char* end) {
  return p == end || *p == kFieldSeparator || *p == kLineSeparator;
}

// Decodes the padded standard base64 field [p, end) into `out`, which has room for three bytes
// per four characters. Returns `end` and sets `length`, or returns null when the field is
// malformed: empty, not whole groups of four characters, outside the alphabet, or with
// non-zero padding bits (so each sequence has exactly one spelling).
const char* decodeBase64Field(const char* p, const char* end, char* out, size_t& length) {
  length = 0;
  for (;;) {
    if (end - p < 4) return nullptr;
    const auto* in = reinterpret_cast<const uint8_t*>(p);
    p += 4;
    const size_t padding = (in[3] == kPadding) + (in[3] == kPadding && in[2] == kPadding);
    uint32_t bits = 0;
    uint32_t seen = 0;
    for (size_t i = 0; i < 4 - padding; ++i) {
      const uint32_t value = kBase64Values[in[i]];
      seen |= value;
      bits |= value << (18 - 6 * i);
    }
    // Alphabet values fit in six bits; kNotBase64 does not.
    if ((seen & ~0x3Fu) != 0) return nullptr;
    const size_t bytes = 3 - padding;
    if ((bits & ((1u << (8 * padding)) - 1)) != 0) return nullptr;
    for (size_t i = 0; i < bytes; ++i) out[length++] = char(bits >> (16 - 8 * i));
    if (endsField(p, end)) return p;
    if (padding != 0) return nullptr;  // padding only in the last group
  }
}

uint64_t hashLong(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t h = n * kHashMultiplier;
  for (size_t i = 0; i + 8 < n; i += 8) h = (h ^ (h >> 32) ^ load64(p + i)) * kHashMultiplier;
  return (h ^ (h >> 32) ^ load64(p + n - 8)) * kHashMultiplier;
}

// The packed bytes (short sequences) or the hash (longer ones) kept in a slot, and the hash
// that places it.
struct SlotKey {
  uint64_t key;
  uint64_t hash;
};

SlotKey slotKeyOf(std::string_view bytes, size_t inlineBytes) {
  if (bytes.size() <= inlineBytes) {
    const uint64_t packed = packShort(bytes.data(), bytes.size());
    return {packed, hashShort(packed, bytes.size())};
  }
  const uint64_t hash = hashLong(bytes);
  return {hash, hash};
}

Failure malformed(std::string_view reason, size_t line) {
  return Failure{"Malformed rank table: " + std::string(reason) + " on line " +
                 std::to_string(line)};
}

}  // namespace

RankTable::RankTable(size_t maxSequences) {
  const size_t slotCount =
      std::bit_ceil(std::max<size_t>(maxSequences * kLoadDenominator / kLoadNumerator + 1, 2));
  control_.assign(slotCount, kEmptyControl);
  slots_.resize(slotCount);
  slotShift_ = unsigned(64 - std::countr_zero(slotCount));
  shortRanks_.assign(kShortRankCount, kNoRank);
}

Result<RankTable> RankTable::fromText(std::string_view text) {
  // Every sequence is a field of its own, so the separators bound the number of sequences.
  RankTable table(size_t(std::count(text.begin(), text.end(), kFieldSeparator)));
  // Pages are costly to touch for the first time in some sandboxes (measured ~25 us each), so
  // nothing is filled that inserting does not need: only sequences too long to be packed into
  // their slot are kept in bytes_.
  std::string sequence;
  const char* p = text.data();
  const char* const end = p + text.size();
  for (size_t lineNumber = 1; p < end; ++lineNumber, ++p) {
    if (*p == kLineSeparator) continue;  // an empty line
    // Fields: an ignored one, the first rank, then one byte sequence per rank.
    while (!endsField(p, end)) ++p;
    if (p == end || *p != kFieldSeparator) return malformed("bad first rank", lineNumber);
    const char* const rankStart = ++p;
    while (!endsField(p, end)) ++p;
    uint64_t rank = 0;
    const auto [stop, error] = std::from_chars(rankStart, p, rank);
    if (error != std::errc() || stop != p || rankStart == p) {
      return malformed("bad first rank", lineNumber);
    }
    while (p < end && *p == kFieldSeparator) {
      if (rank >= kNoRank) return malformed("rank out of range", lineNumber);
      const char* const field = p + 1;
      const char* fieldEnd = field;
      while (!endsField(fieldEnd, end)) ++fieldEnd;
      if (sequence.size() < size_t(fieldEnd - field) / 4 * 3) {
        sequence.resize(size_t(fieldEnd - field) / 4 * 3);
      }
      size_t length = 0;
      p = decodeBase64Field(field, fieldEnd, sequence.data(), length);
      if (p == nullptr) return malformed("bad base64", lineNumber);
      if (!table.insert(std::string_view(sequence.data(), length), uint32_t(rank))) {
        return Failure{"Malformed rank table: duplicate byte sequence of rank " +
                       std::to_string(rank)};
      }
      ++rank;
    }
  }
  return table;
}

bool RankTable::insert(std::string_view bytes, uint32_t rank) {
  const size_t length = bytes.size();
  if (length <= 2) {
    uint32_t& shortRank =
        shortRanks_[length == 1
                        ? uint8_t(bytes[0])
                        : kTwoByteBase + (uint32_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]))];
    if (shortRank != kNoRank) return false;
    shortRank = rank;
    ++size_;
    return true;
  }
  const SlotKey slotKey = slotKeyOf(bytes, kInlineBytes);
  const size_t i = locate(bytes, slotKey.key, slotKey.hash);
  if (control_[i] != kEmptyControl) return false;
  control_[i] = controlOf(slotKey.hash);
  if (length <= kInlineBytes) {
    slots_[i] = {slotKey.key, rank, uint32_t(length)};
  } else {
    slots_[i] = {slotKey.key, uint32_t(longSequences_.size()), uint32_t(length)};
    longSequences_.push_back({uint32_t(bytes_.size()), rank});
    bytes_.append(bytes);
  }
  ++size_;
  return true;
}

size_t RankTable::locate(std::string_view bytes, uint64_t key, uint64_t hash) const {
  const uint8_t control = controlOf(hash);
  const size_t mask = control_.size() - 1;
  for (size_t i = size_t(hash >> slotShift_);; i = (i + 1) & mask) {
    const uint8_t seen = control_[i];
    if (seen == kEmptyControl) return i;
    if (seen != control) continue;
    const Slot& slot = slots_[i];
    if (slot.key != key || slot.length != bytes.size()) continue;
    if (bytes.size() <= kInlineBytes ||
        sameBytes(bytes_.data() + longSequences_[slot.value].offset, bytes.data(), bytes.size())) {
      return i;
    }
  }
}

uint32_t RankTable::longerRankOf(std::string_view bytes) const {
  const SlotKey slotKey = slotKeyOf(bytes, kInlineBytes);
  const size_t i = locate(bytes, slotKey.key, slotKey.hash);
  if (control_[i] == kEmptyControl) return kNoRank;
  const Slot& slot = slots_[i];
  return slot.length <= kInlineBytes ? slot.value : longSequences_[slot.value].rank;
}

}  // namespace quillet::tokenizer
