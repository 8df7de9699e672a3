// Performance notes: start-up in Node is mostly bytes touched for the first time (loading the
// bundle, first writes to fresh pages: ~15-25 us per 4 KiB page here). The text form made the
// encoder ready in 83 ms (median of 9 fresh runs of the benchmark's measurement): 25-30 ms
// loading its 1.09 MB module, 4-9 ms copying it into the module, ~40 ms decoding. The packed
// form (0.60 MB, decoded a piece at a time through a 48 KB buffer) brought that to 49 ms, and
// the bundle's share from 1.20 MB to 0.71 MB. Decoding still takes ~35 ms: ~8 ms the table's
// zero fill (first touches of 2.4 MB), ~12 ms inserting (about 110 ns a record even on memory
// touched beforehand; the whole decode takes 50 natively), ~4 ms decoding the records, the
// rest first touches of the decoded bytes and V8's first compilation of the code. The decoded bytes
// in raw arrays rather than a std::string resized per record (an out-of-line libc++ call that V8's
// baseline code pays in full): decoding 39.9 -> 36.8 ms, medians of 15 interleaved fresh runs each.
// Rejected: splitting the text form into 64 KB string literals (loading was no faster); feeding
// records in pieces of 512 to 16384 so that V8's optimising tier takes over (within noise of one
// call; the baseline tier alone was as fast); variable-length fields (the packed form only 13%
// smaller); copying the parts' bytes by a loop instead of memcpy (34.9 against 34.7 ms); inserting
// into the table sorted by the top 12 hash bits, to sweep it instead of writing at random (20
// against 22.6 ms on memory touched beforehand, but 35.2 against 33.4 ms in fact: the sort's 0.6 MB
// cost as much).
#include "packed_ranks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base64_values.h"

namespace quillet::tokenizer {
namespace {

// Room reserved up front for the decoded bytes: cl100k_base averages 6.4 bytes a sequence.
constexpr size_t kReservedBytesPerSequence = 7;

// The 18-bit field of three base64 characters, or UINT32_MAX when one is not base64.
uint32_t fieldOf(const char* chars) {
  const uint32_t high = kBase64Values[uint8_t(chars[0])];
  const uint32_t middle = kBase64Values[uint8_t(chars[1])];
  const uint32_t low = kBase64Values[uint8_t(chars[2])];
  if (((high | middle | low) & ~0x3Fu) != 0) return UINT32_MAX;
  return high << 12 | middle << 6 | low;
}

}  // namespace

PackedRankDecoder::PackedRankDecoder(size_t recordCount)
    : recordCount_(recordCount),
      table_(recordCount),
      bytes_(new char[recordCount * kReservedBytesPerSequence]),
      bytesCapacity_(recordCount * kReservedBytesPerSequence),
      ends_(new uint32_t[recordCount]) {}

void PackedRankDecoder::add(std::string_view records) {
  if (failure_) return;
  if (records.size() % kRecordChars != 0) {
    failure_ = Failure{"Malformed packed rank table: a partial record"};
    return;
  }
  for (size_t i = 0; i < records.size(); i += kRecordChars) {
    if (!addRecord(records.data() + i)) return;
  }
}

bool PackedRankDecoder::addRecord(const char* record) {
  const uint32_t rank = uint32_t(decodedCount_);
  if (rank == recordCount_) {
    failure_ = Failure{"Malformed packed rank table: more records than the " +
                       std::to_string(recordCount_) + " announced"};
    return false;
  }
  const uint32_t left = fieldOf(record);
  const uint32_t right = fieldOf(record + kRecordChars / 2);
  uint32_t leftStart = 0;
  uint32_t leftLength = 1;
  uint32_t rightStart = 0;
  uint32_t rightLength = 0;
  if (right == kOneByte && left <= UINT8_MAX) {
    // One byte: copied from the field below instead of from earlier bytes.
  } else if (left < rank && right < rank) {
    leftStart = left == 0 ? 0 : ends_[left - 1];
    leftLength = ends_[left] - leftStart;
    rightStart = right == 0 ? 0 : ends_[right - 1];
    rightLength = ends_[right] - rightStart;
  } else {
    failure_ = Failure{"Malformed packed rank table: bad record of rank " + std::to_string(rank)};
    return false;
  }
  const size_t length = leftLength + rightLength;
  if (bytesSize_ + length > bytesCapacity_) {
    const size_t capacity = std::max(bytesCapacity_ * 2, bytesSize_ + length);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), bytes_.get(), bytesSize_);
    bytes_ = std::move(grown);
    bytesCapacity_ = capacity;
  }
  char* const out = bytes_.get() + bytesSize_;
  if (rightLength == 0) {
    out[0] = char(left);
  } else {
    std::memcpy(out, bytes_.get() + leftStart, leftLength);
    std::memcpy(out + leftLength, bytes_.get() + rightStart, rightLength);
  }
  bytesSize_ += length;
  ends_[rank] = uint32_t(bytesSize_);
  ++decodedCount_;
  if (!table_.insert(std::string_view(out, length), rank)) {
    failure_ = Failure{"Malformed packed rank table: duplicate byte sequence of rank " +
                       std::to_string(rank)};
    return false;
  }
  return true;
}

Result<RankTable> PackedRankDecoder::finish() && {
  if (failure_) return *failure_;
  if (decodedCount_ != recordCount_) {
    return Failure{"Malformed packed rank table: " + std::to_string(decodedCount_) + " of " +
                   std::to_string(recordCount_) + " records"};
  }
  return std::move(table_);
}

}  // namespace quillet::tokenizer
