// Performance notes: lookups dominate encoding (one per whole piece, more per merged piece)
// and the table is megabytes, so the cache lines a lookup touches are what matters (perf: over
// half the native run sat on the first load of a slot). Kept: one- and two-byte sequences in a
// direct array (every merge starts with two-byte pairs); for the rest, linear probing over a
// control-byte array (128 KiB, stays in cache) with 7 hash bits, so a miss rarely touches a
// slot, and sequences of up to 8 bytes (over 90% of lookups) packed into their 16-byte slot,
// so a hit touches one line. Rejected: 8-byte slots of hash tag + entry index with the bytes
// in a side array (three lines per hit; the packed slots alone gave 1.5-2x natively).
#include "rank_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace quillet::tokenizer {
namespace {

constexpr char kFieldSeparator = ' ';
constexpr char kLineSeparator = '\n';
constexpr size_t kFirstSequenceField = 2;  // after the ignored field and the first rank
// Slots per sequence at least kLoadDenominator / kLoadNumerator, rounded up to a power of two.
constexpr size_t kLoadNumerator = 4;
constexpr size_t kLoadDenominator = 5;

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kHashMixer = 0xBF58476D1CE4E5B9ull;

// Standard base64 alphabet; 0xFF marks bytes outside it.
constexpr std::array<uint8_t, 256> kBase64Values = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[uint8_t(kAlphabet[i])] = uint8_t(i);
  return values;
}();

// Appends the bytes of one padded standard base64 field; false when it is malformed.
bool appendBase64(std::string_view field, std::string& out) {
  if (field.empty() || field.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && field[field.size() - 1 - padding] == '=') ++padding;
  const size_t symbols = field.size() - padding;
  uint32_t accumulator = 0;
  int bits = 0;
  for (size_t i = 0; i < symbols; ++i) {
    const uint8_t value = kBase64Values[uint8_t(field[i])];
    if (value == 0xFF) return false;
    accumulator = (accumulator << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  // Left-over bits must be zero padding, so that each sequence has one spelling.
  return (accumulator & ((1u << bits) - 1)) == 0;
}

uint64_t load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

uint64_t load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

uint64_t mix(uint64_t a, uint64_t b) {
  uint64_t h = (a ^ kHashMixer) * kHashMultiplier;
  h ^= b;
  h *= kHashMixer;
  return h ^ (h >> 31);
}

// The bytes of a sequence of 1 to 8 bytes in one integer; distinct for distinct sequences of
// one length, since the loads together cover every byte.
uint64_t packShort(const char* p, size_t n) {
  if (n >= 4) return load32(p) | (load32(p + n - 4) << 32);
  return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << 8) |
         (uint64_t(uint8_t(p[n - 1])) << 16);
}

uint64_t hashLong(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t h = n;
  size_t i = 0;
  for (; i + 8 < n; i += 8) h = mix(h, load64(p + i));
  return mix(h, load64(p + n - 8));
}

Failure malformed(std::string_view reason, size_t line) {
  return Failure{"Malformed rank table: " + std::string(reason) + " on line " +
                 std::to_string(line)};
}

}  // namespace

Result<RankTable> RankTable::fromText(std::string_view text) {
  RankTable table;
  // Every sequence is a field of its own, so the separators bound the number of sequences.
  const size_t maxSequences = size_t(std::count(text.begin(), text.end(), kFieldSeparator));
  const size_t slotCount =
      std::bit_ceil(std::max<size_t>(maxSequences * kLoadDenominator / kLoadNumerator + 1, 2));
  table.control_.assign(slotCount, kEmptyControl);
  table.slots_.resize(slotCount);
  table.slotMask_ = slotCount - 1;
  table.shortRanks_.assign(kShortRankCount, kNoRank);
  std::string sequence;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t lineEnd = std::min(text.find(kLineSeparator), text.size());
    std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(std::min(lineEnd + 1, text.size()));
    if (line.empty()) continue;

    // Fields: an ignored one, the first rank, then one byte sequence per rank.
    uint64_t rank = 0;
    size_t field = 0;
    for (size_t start = 0;; ++field) {
      const size_t end = std::min(line.find(kFieldSeparator, start), line.size());
      const std::string_view value = line.substr(start, end - start);
      if (field == 1) {
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), rank);
        if (error != std::errc() || stop != value.data() + value.size() || value.empty()) {
          return malformed("bad first rank", lineNumber);
        }
      } else if (field >= kFirstSequenceField) {
        if (rank >= kNoRank) return malformed("rank out of range", lineNumber);
        sequence.clear();
        if (!appendBase64(value, sequence)) return malformed("bad base64", lineNumber);
        if (!table.insert(sequence, uint32_t(rank))) {
          return Failure{"Malformed rank table: duplicate byte sequence of rank " +
                         std::to_string(rank)};
        }
        ++rank;
      }
      if (end == line.size()) break;
      start = end + 1;
    }
    if (field < 1) return malformed("bad first rank", lineNumber);
  }
  return table;
}

namespace {

// The packed bytes (short sequences) or the hash (longer ones) kept in a slot, and the hash
// that places it.
struct SlotKey {
  uint64_t key;
  uint64_t hash;
};

SlotKey slotKeyOf(std::string_view bytes, size_t inlineBytes) {
  if (bytes.size() <= inlineBytes) {
    const uint64_t packed = packShort(bytes.data(), bytes.size());
    return {packed, mix(packed, bytes.size())};
  }
  const uint64_t hash = hashLong(bytes);
  return {hash, hash};
}

uint8_t controlOf(uint64_t hash) { return uint8_t(0x80 | (hash >> 57)); }

}  // namespace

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
  for (size_t i = hash & slotMask_;; i = (i + 1) & slotMask_) {
    const uint8_t seen = control_[i];
    if (seen == kEmptyControl) return i;
    if (seen != control) continue;
    const Slot& slot = slots_[i];
    if (slot.key != key || slot.length != bytes.size()) continue;
    if (bytes.size() <= kInlineBytes ||
        std::memcmp(bytes_.data() + longSequences_[slot.value].offset, bytes.data(),
                    bytes.size()) == 0) {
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
