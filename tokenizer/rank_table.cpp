// Performance notes: lookups dominate encoding (one per whole piece, more per merged piece)
// and the table is megabytes, so the cache lines a lookup touches are what matters (perf: over
// half the native run sat on the first load of a slot). Kept: one- and two-byte sequences in a
// direct array (every merge starts with two-byte pairs); for the rest, linear probing over a
// control-byte array (128 KiB, stays in cache) with 7 hash bits, so a miss rarely touches a
// slot, and sequences of up to 8 bytes (over 90% of lookups) packed into their 16-byte slot,
// so a hit touches one line; one multiply per hash, its top bits choosing the slot. Rejected:
// 8-byte slots of hash tag + entry index with the bytes in a side array (three lines per hit);
// looking up pieces sixteen at a time with every first probe loaded up front, to overlap the
// misses (15-30% slower, natively and in WebAssembly). 12-byte slots (rank and length in one
// word) against 16: first rejected when the table was zero-filled (within noise), kept once
// nothing filled the slots but inserting, since the table is then the memory first touched at
// start-up (1.5 MB instead of 2): ready in Node 43.3 against 46.2 ms (medians of 13
// interleaved fresh runs), throughput within noise (english 84.5/84.3, code 58.6/59.0 MB/s).
// Slots are left unfilled (a control byte says whether a slot is in use), and a longer
// sequence keeps where its bytes start in its slot instead of an index into a side array.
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
// Slots per sequence at least kLoadDenominator / kLoadNumerator, rounded up to a power of two.
constexpr size_t kLoadNumerator = 4;
constexpr size_t kLoadDenominator = 5;
// Room reserved up front for the bytes of sequences too long to pack into a slot: cl100k_base
// has 2.3 such bytes per sequence.
constexpr size_t kReservedLongBytesPerSequence = 3;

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
    if (end - p < ptrdiff_t(kBase64GroupChars)) return nullptr;
    const auto* group = reinterpret_cast<const unsigned char*>(p);
    p += kBase64GroupChars;
    const size_t padding = base64PaddingOf(group);
    const uint32_t bits =
        decodeBase64Group(group, padding, reinterpret_cast<unsigned char*>(out + length));
    if (bits == UINT32_MAX || (bits & ((1u << (8 * padding)) - 1)) != 0) return nullptr;
    length += kBase64GroupBytes - padding;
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

Failure malformed(std::string_view reason, size_t line) {
  return Failure{"Malformed rank table: " + std::string(reason) + " on line " +
                 std::to_string(line)};
}

}  // namespace

RankTable::RankTable(size_t maxSequences) {
  const size_t slotCount =
      std::bit_ceil(std::max<size_t>(maxSequences * kLoadDenominator / kLoadNumerator + 1, 2));
  control_.reset(new uint8_t[slotCount]());
  slots_.reset(new Slot[slotCount]);
  slotMask_ = slotCount - 1;
  slotShift_ = unsigned(64 - std::countr_zero(slotCount));
  shortRanks_.reset(new uint32_t[kShortRankCount]);
  std::fill_n(shortRanks_.get(), kShortRankCount, kNoRank);
  longBytesCapacity_ = maxSequences * kReservedLongBytesPerSequence + kInlineBytes;
  longBytes_.reset(new char[longBytesCapacity_]);
}

Result<RankTable> RankTable::fromText(std::string_view text) {
  // Every sequence is a field of its own, so the separators bound the number of sequences.
  RankTable table(size_t(std::count(text.begin(), text.end(), kFieldSeparator)));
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
      if (rank > kMaxRank) return malformed("rank out of range", lineNumber);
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

RankTable::Place RankTable::place(std::string_view bytes, uint32_t rank) {
  const size_t length = bytes.size();
  if (length <= kInlineBytes) return placePacked(packShort(bytes.data(), length), length, rank);
  std::memcpy(longTail(length), bytes.data(), length);
  return placeLongTail(length, rank);
}

RankTable::Place RankTable::placePacked(uint64_t key, size_t length, uint32_t rank) {
  if (length <= 2) {
    const uint32_t index = length == 1
                               ? uint32_t(key)
                               : kTwoByteBase + (uint32_t(key & 0xFF) << 8 | uint32_t(key >> 8));
    if (shortRanks_[index] != kNoRank) return kNoPlace;
    shortRanks_[index] = rank;
    ++size_;
    return kShortPlace | index;
  }
  const uint64_t hash = hashShort(key, length);
  const size_t i = locatePacked(key, hash, length);
  if (control_[i] != kEmptyControl) return kNoPlace;
  return fill(i, hash, slotOf(key, rank, uint32_t(length)));
}

char* RankTable::longTail(size_t length) {
  const size_t needed = longBytesSize_ + length + kInlineBytes;
  if (needed > longBytesCapacity_) {
    const size_t capacity = std::max(longBytesCapacity_ * 2, needed);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), longBytes_.get(), longBytesSize_);
    longBytes_ = std::move(grown);
    longBytesCapacity_ = capacity;
  }
  return longBytes_.get() + longBytesSize_;
}

RankTable::Place RankTable::placeLongTail(size_t length, uint32_t rank) {
  const std::string_view bytes(longBytes_.get() + longBytesSize_, length);
  const uint64_t hash = hashLong(bytes);
  const size_t i = locateLong(bytes, hash);
  if (control_[i] != kEmptyControl) return kNoPlace;
  const uint64_t offset = longBytesSize_;
  longBytesSize_ += length;
  return fill(i, hash, slotOf(offset | uint64_t(length) << 32, rank, kLongLength));
}

RankTable::Slot RankTable::slotOf(uint64_t key, uint32_t rank, uint32_t lengthCode) {
  Slot slot;
  std::memcpy(slot.keyWords, &key, sizeof key);
  slot.rankAndLength = rank << kLengthBits | lengthCode;
  return slot;
}

RankTable::Place RankTable::fill(size_t i, uint64_t hash, const Slot& slot) {
  control_[i] = controlOf(hash);
  slots_[i] = slot;
  ++size_;
  return Place(i);
}

size_t RankTable::locateLong(std::string_view bytes, uint64_t hash) const {
  const uint8_t control = controlOf(hash);
  for (size_t i = size_t(hash >> slotShift_);; i = (i + 1) & slotMask_) {
    const uint8_t seen = control_[i];
    if (seen == kEmptyControl) return i;
    const Slot& slot = slots_[i];
    // The control byte's hash bits and the length rule out nearly every other sequence
    // before its bytes are compared.
    if (seen == control && slot.lengthCode() == kLongLength && slot.key() >> 32 == bytes.size() &&
        sameBytes(longBytes_.get() + uint32_t(slot.key()), bytes.data(), bytes.size())) {
      return i;
    }
  }
}

uint32_t RankTable::longerRankOf(std::string_view bytes) const {
  const size_t i = locateLong(bytes, hashLong(bytes));
  return control_[i] == kEmptyControl ? kNoRank : slots_[i].rank();
}

}  // namespace quillet::tokenizer
