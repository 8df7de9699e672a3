#pragma once

// Performance notes: the reference rule rescans every neighbouring pair after each join, which
// is quadratic in the piece length. Short pieces (nearly all, after the whole-piece lookup)
// keep that shape, as tiktoken does: one cached pair rank per part in a stack array, a linear
// scan for the minimum, and two fresh lookups per join. Long pieces (runs of punctuation or spaces
// can be a megabyte) use a min-heap of (rank, start) keys over a linked list of parts with stale
// entries skipped on pop, which is O(n log n) and picks exactly the same pair: lowest rank,
// leftmost among equals.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <string_view>
#include <vector>

#include "rank_table.h"

namespace quillet::tokenizer {

// Pieces up to this many bytes use the linear-scan merge.
inline constexpr size_t kShortPieceLimit = 128;

namespace merge_detail {

inline uint32_t rankOfSpan(const RankTable& ranks, std::string_view piece, size_t begin,
                           size_t end) {
  return ranks.rankOf(piece.substr(begin, end - begin));
}

}  // namespace merge_detail

// Merges `piece` (at most kShortPieceLimit bytes, at least one) by the quadratic rule and
// calls visit(rank) for each resulting part that has a rank, left to right.
template <class Visit>
void mergeShortPiece(const RankTable& ranks, std::string_view piece, Visit&& visit) {
  struct Part {
    uint32_t start;
    uint32_t rank;      // this part's own rank: a joined part's is the rank of its pair
    uint32_t pairRank;  // rank of this part joined with the next one
  };
  std::array<Part, kShortPieceLimit + 1> parts;
  size_t count = piece.size() + 1;  // the last entry only marks the end of the piece
  for (size_t i = 0; i < count; ++i) {
    parts[i] = {
        uint32_t(i),
        i < piece.size() ? merge_detail::rankOfSpan(ranks, piece, i, i + 1) : RankTable::kNoRank,
        i + 2 <= piece.size() ? merge_detail::rankOfSpan(ranks, piece, i, i + 2)
                              : RankTable::kNoRank};
  }
  auto pairRankAt = [&](size_t i) {
    // The rank of parts i and i + 1 joined, when both exist.
    return i + 2 < count
               ? merge_detail::rankOfSpan(ranks, piece, parts[i].start, parts[i + 2].start)
               : RankTable::kNoRank;
  };
  while (count > 2) {
    size_t best = 0;
    uint32_t bestRank = RankTable::kNoRank;
    for (size_t i = 0; i + 1 < count; ++i) {
      if (parts[i].pairRank < bestRank) {
        bestRank = parts[i].pairRank;
        best = i;
      }
    }
    if (bestRank == RankTable::kNoRank) break;
    std::copy(parts.begin() + best + 2, parts.begin() + count, parts.begin() + best + 1);
    --count;
    parts[best].rank = bestRank;
    parts[best].pairRank = pairRankAt(best);
    if (best > 0) parts[best - 1].pairRank = pairRankAt(best - 1);
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (parts[i].rank != RankTable::kNoRank) visit(parts[i].rank);
  }
}

// Merges `piece` of any length by the same rule in O(n log n) and calls visit(rank) for each
// resulting part that has a rank, left to right.
template <class Visit>
void mergeLongPiece(const RankTable& ranks, std::string_view piece, Visit&& visit) {
  const size_t n = piece.size();
  constexpr uint32_t kGone = 0;  // partEnd of a position that no longer starts a part
  // partEnd[s] is the end of the part starting at s; partStart[e] the start of the part ending
  // at e, so that both neighbours of a join are found in constant time.
  std::vector<uint32_t> partEnd(n + 1);
  std::vector<uint32_t> partStart(n + 1);
  std::vector<uint32_t> partRank(n);  // a joined part's rank is the rank of its pair
  for (size_t i = 0; i < n; ++i) {
    partEnd[i] = uint32_t(i + 1);
    partStart[i + 1] = uint32_t(i);
    partRank[i] = merge_detail::rankOfSpan(ranks, piece, i, i + 1);
  }
  struct Candidate {
    uint64_t key;  // rank in the upper half, start in the lower: smaller is chosen first
    uint32_t end;  // the pair's end when it was pushed; a mismatch marks a stale entry
  };
  auto later = [](const Candidate& a, const Candidate& b) { return a.key > b.key; };
  std::vector<Candidate> storage;
  storage.reserve(n);
  std::priority_queue<Candidate, std::vector<Candidate>, decltype(later)> heap(later,
                                                                               std::move(storage));
  auto pushPair = [&](uint32_t start) {
    const uint32_t middle = partEnd[start];
    if (middle >= n) return;
    const uint32_t end = partEnd[middle];
    const uint32_t rank = merge_detail::rankOfSpan(ranks, piece, start, end);
    if (rank != RankTable::kNoRank) heap.push({(uint64_t(rank) << 32) | start, end});
  };
  for (uint32_t i = 0; i + 1 < n; ++i) pushPair(i);

  while (!heap.empty()) {
    const Candidate top = heap.top();
    heap.pop();
    const uint32_t start = uint32_t(top.key);
    const uint32_t middle = partEnd[start];
    if (middle == kGone || middle >= n || partEnd[middle] != top.end) continue;
    partEnd[start] = top.end;
    partEnd[middle] = kGone;
    partRank[start] = uint32_t(top.key >> 32);
    if (top.end < n) partStart[top.end] = start;
    if (start > 0) pushPair(partStart[start]);
    pushPair(start);
  }
  for (uint32_t start = 0; start < n; start = partEnd[start]) {
    if (partRank[start] != RankTable::kNoRank) visit(partRank[start]);
  }
}

// Splits one piece into its BPE parts by the quadratic rule, calling visit(rank) for each.
template <class Visit>
void mergePiece(const RankTable& ranks, std::string_view piece, Visit&& visit) {
  if (piece.size() <= kShortPieceLimit) {
    mergeShortPiece(ranks, piece, visit);
  } else {
    mergeLongPiece(ranks, piece, visit);
  }
}

}  // namespace quillet::tokenizer
