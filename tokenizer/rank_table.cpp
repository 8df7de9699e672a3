// Performance notes: lookups dominate encoding (one per whole piece, one per neighbouring pair
// during merges), so the table is open addressing with linear probing over 8-byte slots kept
// below 40% load, hashing with at most three loads for keys up to 16 bytes; a slot keeps the
// hash's upper half so that almost every probe miss is settled without touching the bytes.
#include "rank_table.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace quillet::tokenizer {
namespace {

constexpr char kFieldSeparator = ' ';
constexpr char kLineSeparator = '\n';
constexpr size_t kFirstSequenceField = 2;  // after the ignored field and the first rank
constexpr size_t kSlotsPerEntry = 2;       // rounded up to a power of two: load < 50%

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

uint64_t hashBytes(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t a = 0;
  uint64_t b = 0;
  if (n >= 8) {
    // Overlapping loads cover 8..16 bytes; longer keys (rare) fold in 8 bytes at a time.
    size_t i = 0;
    for (; i + 16 < n; i += 8) a = mix(a, load64(p + i));
    a ^= load64(p + i);
    b = load64(p + n - 8);
  } else if (n >= 4) {
    a = load32(p);
    b = load32(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]);
  }
  return mix(a ^ (uint64_t(n) << 56), b);
}

Failure malformed(std::string_view reason, size_t line) {
  return Failure{"Malformed rank table: " + std::string(reason) + " on line " +
                 std::to_string(line)};
}

}  // namespace

Result<RankTable> RankTable::fromText(std::string_view text) {
  RankTable table;
  table.bytes_.reserve(text.size() * 3 / 4);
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
        const size_t offset = table.bytes_.size();
        if (!appendBase64(value, table.bytes_)) return malformed("bad base64", lineNumber);
        table.entries_.push_back(
            {uint32_t(offset), uint32_t(table.bytes_.size() - offset), uint32_t(rank)});
        ++rank;
      }
      if (end == line.size()) break;
      start = end + 1;
    }
    if (field < 1) return malformed("bad first rank", lineNumber);
  }
  table.buildIndex();
  for (uint32_t i = 0; i < table.entries_.size(); ++i) {
    const Entry& entry = table.entries_[i];
    if (!table.insert(entry.offset, entry.length, i)) {
      return Failure{"Malformed rank table: duplicate byte sequence of rank " +
                     std::to_string(entry.rank)};
    }
  }
  return table;
}

void RankTable::buildIndex() {
  const size_t slotCount = std::bit_ceil(std::max<size_t>(entries_.size() * kSlotsPerEntry, 2));
  slots_.assign(slotCount, Slot{0, 0});
  slotMask_ = slotCount - 1;
}

bool RankTable::insert(uint32_t offset, uint32_t length, uint32_t entryIndex) {
  const std::string_view key(bytes_.data() + offset, length);
  const uint64_t hash = hashBytes(key);
  const uint32_t tag = uint32_t(hash >> 32);
  for (uint64_t i = hash & slotMask_;; i = (i + 1) & slotMask_) {
    Slot& slot = slots_[i];
    if (slot.entry == 0) {
      slot = {tag, entryIndex + 1};
      return true;
    }
    const Entry& other = entries_[slot.entry - 1];
    if (slot.hashTag == tag && other.length == length &&
        std::memcmp(bytes_.data() + other.offset, key.data(), length) == 0) {
      return false;
    }
  }
}

uint32_t RankTable::rankOf(std::string_view bytes) const {
  const uint64_t hash = hashBytes(bytes);
  const uint32_t tag = uint32_t(hash >> 32);
  for (uint64_t i = hash & slotMask_;; i = (i + 1) & slotMask_) {
    const Slot slot = slots_[i];
    if (slot.entry == 0) return kNoRank;
    if (slot.hashTag != tag) continue;
    const Entry& entry = entries_[slot.entry - 1];
    if (entry.length == bytes.size() &&
        std::memcmp(bytes_.data() + entry.offset, bytes.data(), bytes.size()) == 0) {
      return entry.rank;
    }
  }
}

}  // namespace quillet::tokenizer
