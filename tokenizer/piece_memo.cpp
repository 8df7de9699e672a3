/*
 * Maps a piece's bytes to its merged ranks with an open-addressing hash table whose slots hold
 * offsets into two append-only arrays. Lookup and insertion share one linear probe, which needs a
 * power-of-two slot count and a free slot to stop at; insertion grows the table first to keep both
 * true. Entries are not evicted singly: at the piece or byte limit the whole memo is emptied.
 */
#include "piece_memo.h"

#include <algorithm>

#include "same_bytes.h"

namespace quillet::tokenizer {
namespace {

constexpr size_t kInitialEntries = 1024;  // a power of two
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

// Multiplicative hashing over 8-byte words; pieces are merged only when longer than a token,
// so they are rarely shorter than 8 bytes.
uint64_t hashOf(std::string_view piece) {
  const char* p = piece.data();
  const size_t n = piece.size();
  uint64_t hash = n * kHashMultiplier;
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ uint8_t(p[i])) * kHashMultiplier;
  } else {
    for (size_t i = 0; i + 8 < n; i += 8) hash = (hash ^ load64(p + i)) * kHashMultiplier;
    // The last word ends at the piece's end and may overlap the one before: 12 bytes are read as
    // 0-7 and 4-11, while 8 bytes take only this load.
    hash = (hash ^ load64(p + n - 8)) * kHashMultiplier;
  }
  // Multiplication carries only upwards, so the high half is folded into the low bits that choose
  // the slot.
  return hash ^ (hash >> 32);
}

constexpr size_t budgetOf(std::string_view piece, std::span<const uint32_t> ranks) {
  return piece.size() + ranks.size() * sizeof(uint32_t);
}

}  // namespace

size_t PieceMemo::locate(std::string_view piece, uint64_t hash) const {
  const size_t mask = entries_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Entry& entry = entries_[i];
    if (entry.length == 0) return i;
    if (entry.hashTag == uint32_t(hash >> 32) && entry.length == piece.size() &&
        sameBytes(bytes_.data() + entry.firstByte, piece.data(), piece.size())) {
      return i;
    }
  }
}

std::optional<std::span<const uint32_t>> PieceMemo::find(std::string_view piece) const {
  if (used_ == 0) return std::nullopt;
  const Entry& entry = entries_[locate(piece, hashOf(piece))];
  if (entry.length == 0) return std::nullopt;
  // The span points into ranks_, so it holds only until the next remember(), which may reallocate
  // or clear that storage.
  return std::span<const uint32_t>(ranks_.data() + entry.firstRank, entry.rankCount);
}

void PieceMemo::remember(std::string_view piece, std::span<const uint32_t> ranks) {
  const size_t cost = budgetOf(piece, ranks);
  // An empty piece can't be stored because length 0 marks a free slot.
  if (piece.empty() || cost > kMaxBytes) return;
  if (used_ == kMaxPieces || bytes_.size() + ranks_.size() * sizeof(uint32_t) + cost > kMaxBytes) {
    forget();
  }
  // Keeps the table at most half full: 1024 slots take 512 pieces, and the 513th doubles them.
  // This must precede locate(), whose slot reference growing would invalidate.
  if (2 * (used_ + 1) > entries_.size()) grow();
  const uint64_t hash = hashOf(piece);
  Entry& entry = entries_[locate(piece, hash)];
  if (entry.length != 0) return;
  entry = {uint32_t(piece.size()), uint32_t(hash >> 32), uint32_t(bytes_.size()),
           uint32_t(ranks_.size()), uint32_t(ranks.size())};
  bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  ranks_.insert(ranks_.end(), ranks.begin(), ranks.end());
  ++used_;
}

void PieceMemo::grow() {
  std::vector<Entry> old = std::move(entries_);
  entries_.assign(old.empty() ? kInitialEntries : old.size() * 2, Entry{});
  for (const Entry& entry : old) {
    if (entry.length == 0) continue;
    const std::string_view piece(bytes_.data() + entry.firstByte, entry.length);
    // Slots are found anew because the mask has changed; the stored offsets stay valid, as the
    // bytes and ranks don't move.
    entries_[locate(piece, hashOf(piece))] = entry;
  }
}

// Keeps the storage's capacity, so a memo that filled up once does not allocate again.
void PieceMemo::forget() {
  std::fill(entries_.begin(), entries_.end(), Entry{});
  bytes_.clear();
  ranks_.clear();
  used_ = 0;
}

}  // namespace quillet::tokenizer
