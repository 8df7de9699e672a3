// Performance notes: start-up in Node is mostly bytes touched for the first time (loading the
// bundle, first writes to fresh pages: ~15-25 us per 4 KiB page here). The text form made the
// encoder ready in 83 ms (median of 9 fresh runs of the benchmark's measurement): 25-30 ms
// loading its 1.09 MB module, 4-9 ms copying it into the module, ~40 ms decoding. The packed
// form (0.60 MB, decoded a piece at a time through a 48 KB buffer) brought that to 49 ms, and
// the bundle's share from 1.20 MB to 0.71 MB. Decoding still takes ~35 ms: ~8 ms the table's
// zero fill (first touches of 2.4 MB), ~12 ms inserting (about 110 ns a record even on memory
// touched beforehand; the whole decode takes 50 natively), ~4 ms decoding the records, the
// rest first touches of the decoded bytes and V8's first compilation of the code. Since then the
// decoder keeps no bytes of its own: it remembers where the table put each rank (0.4 MB) and
// joins two packed sequences of up to 8 bytes by a shift, reading longer ones back from the
// table, instead of keeping every rank's bytes and ends (1.05 MB) and copying them twice per
// record; and the table's slots are no longer zero-filled. Ready in Node (median of 9
// interleaved fresh runs, loaded machine): 87.1 -> 71.6 ms; decoding 48.6 -> 27.4 ms. In
// Node the first decode is still three quarters first touches of memory: 16-19 ms, against
// 4-5 ms decoding again into freed memory (V8's baseline and optimised code alike); a page
// touched for the first time costs ~12 us (3 MB of fresh WebAssembly memory: 9.5 ms).
// With the 12-byte slots (rank_table.cpp) and the module's own base64 decoder (ui/core/tokens.ts)
// the benchmark's ready time went from 45-52 to 29-31 ms (two interleaved runs each, machine
// shared), throughput unchanged.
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
    : recordCount_(recordCount), table_(recordCount), places_(new RankTable::Place[recordCount]) {}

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
  RankTable::Place place;
  if (right == kOneByte && left <= UINT8_MAX) {
    place = table_.placePacked(left, 1, rank);
  } else if (left < rank && right < rank) {
    const RankTable::Place leftPlace = places_[left];
    const RankTable::Place rightPlace = places_[right];
    const size_t leftLength = table_.lengthAt(leftPlace);
    const size_t length = leftLength + table_.lengthAt(rightPlace);
    if (length <= RankTable::kInlineBytes) {
      // Packed bytes join by a shift: no bytes are copied.
      place = table_.placePacked(
          table_.packedAt(leftPlace) | table_.packedAt(rightPlace) << (8 * leftLength), length,
          rank);
    } else {
      char* const out = table_.longTail(length);
      copyBytes(leftPlace, leftLength, out);
      copyBytes(rightPlace, length - leftLength, out + leftLength);
      place = table_.placeLongTail(length, rank);
    }
  } else {
    failure_ = Failure{"Malformed packed rank table: bad record of rank " + std::to_string(rank)};
    return false;
  }
  if (place == RankTable::kNoPlace) {
    failure_ = Failure{"Malformed packed rank table: duplicate byte sequence of rank " +
                       std::to_string(rank)};
    return false;
  }
  places_[rank] = place;
  ++decodedCount_;
  return true;
}

void PackedRankDecoder::copyBytes(RankTable::Place place, size_t length, char* out) const {
  if (length <= RankTable::kInlineBytes) {
    // All eight bytes, the unused ones zero: one store instead of a copy of `length` bytes.
    const uint64_t packed = table_.packedAt(place);
    std::memcpy(out, &packed, sizeof packed);
  } else {
    std::memcpy(out, table_.longBytesAt(place), length);
  }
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
