// Performance notes: start-up in Node is mostly bytes touched for the first time (loading the
// bundle, first writes to fresh pages: ~15-25 us per 4 KiB page here), not decoding work. The
// text form made the encoder ready in 83 ms (median of 9 fresh runs of the benchmark's
// measurement): 25-30 ms loading its 1.09 MB module, 4-9 ms copying it into the module, ~40
// ms decoding. The packed form (0.60 MB, decoded a piece at a time through a 48 KB buffer)
// brought that to 49 ms, and the bundle's share from 1.20 MB to 0.71 MB. Of the ~35 ms left
// in decoding, about 8 are the table's zero fill and most of the rest first touches; the same
// decode on warm memory takes 5 ms natively. Rejected: splitting the text form into 64 KB
// string literals (loading was no faster); feeding records in pieces of 512 to 16384 for the
// optimising tier's sake (within noise of one call: V8's baseline code is not the limit here).
#include "packed_ranks.h"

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
    : recordCount_(recordCount), table_(recordCount) {
  bytes_.reserve(recordCount * kReservedBytesPerSequence);
  ends_.reserve(recordCount);
}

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
  const uint32_t rank = uint32_t(ends_.size());
  const uint32_t left = fieldOf(record);
  const uint32_t right = fieldOf(record + kRecordChars / 2);
  const size_t start = bytes_.size();
  if (right == kOneByte && left <= UINT8_MAX) {
    bytes_.push_back(char(left));
  } else if (left < rank && right < rank) {
    const uint32_t leftStart = left == 0 ? 0 : ends_[left - 1];
    const uint32_t rightStart = right == 0 ? 0 : ends_[right - 1];
    const uint32_t leftLength = ends_[left] - leftStart;
    const uint32_t rightLength = ends_[right] - rightStart;
    bytes_.resize(start + leftLength + rightLength);
    char* out = bytes_.data() + start;
    std::memcpy(out, bytes_.data() + leftStart, leftLength);
    std::memcpy(out + leftLength, bytes_.data() + rightStart, rightLength);
  } else {
    failure_ = Failure{"Malformed packed rank table: bad record of rank " + std::to_string(rank)};
    return false;
  }
  ends_.push_back(uint32_t(bytes_.size()));
  const std::string_view sequence(bytes_.data() + start, bytes_.size() - start);
  if (!table_.insert(sequence, rank)) {
    failure_ = Failure{"Malformed packed rank table: duplicate byte sequence of rank " +
                       std::to_string(rank)};
    return false;
  }
  return true;
}

Result<RankTable> PackedRankDecoder::finish() && {
  if (failure_) return *failure_;
  if (ends_.size() != recordCount_) {
    return Failure{"Malformed packed rank table: " + std::to_string(ends_.size()) + " of " +
                   std::to_string(recordCount_) + " records"};
  }
  return std::move(table_);
}

}  // namespace quillet::tokenizer
