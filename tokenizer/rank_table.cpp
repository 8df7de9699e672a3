// Performance notes: lookups dominate encoding (one per whole piece, more per merged piece)
// and the table is megabytes, so the cache lines a lookup touches are what matters (perf: over
// half the native run sat on the first load of a slot). Kept: one- and two-byte sequences in a
// direct array (every merge starts with two-byte pairs); for the rest, linear probing over a
// control-byte array (128 KiB, stays in cache) with 7 hash bits, so a miss rarely touches a
// slot, and sequences of up to 8 bytes (over 90% of lookups) packed into their 16-byte slot,
// so a hit touches one line; one multiply per hash, its top bits choosing the slot. Rejected:
// 8-byte slots of hash tag + entry index with the bytes in a side array (three lines per hit).
// Decoding reads each base64 field once, four characters at a time, straight into the table;
// a first version (a field search, then bytes appended one by one) took twice as long.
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
constexpr char kPadding = '=';
// Slots per sequence at least kLoadDenominator / kLoadNumerator, rounded up to a power of two.
constexpr size_t kLoadNumerator = 4;
constexpr size_t kLoadDenominator = 5;
constexpr unsigned kControlHashBits = 7;
constexpr uint8_t kControlOccupied = 0x80;

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

// Standard base64 alphabet; kNotBase64 marks every other byte.
constexpr uint8_t kNotBase64 = 0xFF;
constexpr std::array<uint8_t, 256> kBase64Values = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[uint8_t(kAlphabet[i])] = uint8_t(i);
  return values;
}();

// Decodes one padded standard base64 field into `out` (room for field.size() / 4 * 3 bytes)
// and returns the number of bytes, or -1 when the field is malformed: empty, not a multiple of
// four characters, outside the alphabet, or with non-zero padding bits (so each sequence has
// exactly one spelling).
int decodeBase64(std::string_view field, char* out) {
  if (field.empty() || field.size() % 4 != 0) return -1;
  const auto* in = reinterpret_cast<const uint8_t*>(field.data());
  const size_t groups = field.size() / 4;
  int length = 0;
  for (size_t g = 0; g + 1 < groups; ++g, in += 4) {
    const uint32_t a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]],
                   d = kBase64Values[in[3]];
    // Alphabet values fit in six bits; kNotBase64 does not.
    if (((a | b | c | d) & ~0x3Fu) != 0) return -1;
    const uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
    out[length++] = char(bits >> 16);
    out[length++] = char(bits >> 8);
    out[length++] = char(bits);
  }
  // The last group may end in one or two padding characters.
  const size_t padding = (in[3] == kPadding) + (in[3] == kPadding && in[2] == kPadding);
  uint32_t bits = 0;
  for (size_t i = 0; i < 4 - padding; ++i) {
    const uint32_t value = kBase64Values[in[i]];
    if (value == kNotBase64) return -1;
    bits |= value << (18 - 6 * i);
  }
  const int lastBytes = int(3 - padding);
  if ((bits & ((1u << (8 * (3 - lastBytes))) - 1)) != 0) return -1;
  for (int i = 0; i < lastBytes; ++i) out[length++] = char(bits >> (16 - 8 * i));
  return length;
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

// The bytes of a sequence of 1 to 8 bytes in one integer; distinct for distinct sequences of
// one length, since the loads together cover every byte.
uint64_t packShort(const char* p, size_t n) {
  if (n >= 4) return load32(p) | (load32(p + n - 4) << 32);
  return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << 8) |
         (uint64_t(uint8_t(p[n - 1])) << 16);
}

// Multiplicative hashing: the product's top bits depend on every bit of the input.
uint64_t hashShort(uint64_t packed, size_t length) {
  return (packed ^ (uint64_t(length) << 59)) * kHashMultiplier;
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

// The text up to the next field separator or the end of `line`, removed from `line` with the
// separator; `more` tells whether a separator was found.
std::string_view takeField(std::string_view& line, bool& more) {
  const size_t end = line.find(kFieldSeparator);
  more = end != std::string_view::npos;
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(more ? end + 1 : line.size());
  return field;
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
  table.slotShift_ = unsigned(64 - std::countr_zero(slotCount));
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
    bool more = false;
    takeField(line, more);
    if (!more) return malformed("bad first rank", lineNumber);
    const std::string_view rankField = takeField(line, more);
    uint64_t rank = 0;
    const auto [stop, error] =
        std::from_chars(rankField.data(), rankField.data() + rankField.size(), rank);
    if (error != std::errc() || stop != rankField.data() + rankField.size() || rankField.empty()) {
      return malformed("bad first rank", lineNumber);
    }
    while (more) {
      const std::string_view field = takeField(line, more);
      if (rank >= kNoRank) return malformed("rank out of range", lineNumber);
      sequence.resize(field.size() / 4 * 3);
      const int length = decodeBase64(field, sequence.data());
      if (length < 0) return malformed("bad base64", lineNumber);
      if (!table.insert(std::string_view(sequence.data(), size_t(length)), uint32_t(rank))) {
        return Failure{"Malformed rank table: duplicate byte sequence of rank " +
                       std::to_string(rank)};
      }
      ++rank;
    }
  }
  return table;
}

uint8_t RankTable::controlOf(uint64_t hash) const {
  return uint8_t(kControlOccupied |
                 ((hash >> (slotShift_ - kControlHashBits)) & ((1u << kControlHashBits) - 1)));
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
