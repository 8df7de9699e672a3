#pragma once

// Performance notes: the reference rule rescans every neighbouring pair after each join, which
// is quadratic in the piece length. Short pieces (nearly all, after the whole-piece lookup)
// keep that shape, as tiktoken does, with three changes that each paid off natively: a part's
// own rank is carried along (a join's rank is the pair's), so no lookups follow the merge;
// absorbed parts stay in place with no pair rank, so a join moves nothing; and the scan for the
// lowest pair is branch-free. Long pieces (a run of punctuation or spaces can be a megabyte)
// use a min-heap of rank << 32 | start keys over a linked list of parts, O(n log n), picking
// exactly the same pair: lowest rank, leftmost among equals. The limit between them was
// measured at 16, 32, 64 and 128 bytes on the benchmark texts; 32 was best for mixed scripts
// (CJK pieces of 20-40 bytes) and no worse elsewhere. A megabyte of one character takes about
// 0.4 s natively, most of it in heap operations on a heap of megabytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rank_table.h"

namespace quillet::tokenizer {

// Pieces up to this many bytes use the linear-scan merge (see the notes above).
inline constexpr size_t kShortPieceLimit = 32;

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
  // Parts are indexed by the offset where they start; a part absorbed by its left neighbour
  // stays in the arrays with no pair rank, so joins move nothing and the scan for the lowest
  // pair rank reads one dense array.
  const uint32_t n = uint32_t(piece.size());
  std::array<uint32_t, kShortPieceLimit> end;           // where the part starting here ends
  std::array<uint32_t, kShortPieceLimit + 1> previous;  // the part ending here starts where
  std::array<uint32_t, kShortPieceLimit> rank;          // a joined part's is its pair's rank
  std::array<uint32_t, kShortPieceLimit> pairRank;      // this part joined with the next one
  for (uint32_t i = 0; i < n; ++i) {
    end[i] = i + 1;
    previous[i + 1] = i;
    rank[i] = merge_detail::rankOfSpan(ranks, piece, i, i + 1);
    pairRank[i] =
        i + 2 <= n ? merge_detail::rankOfSpan(ranks, piece, i, i + 2) : RankTable::kNoRank;
  }
  auto pairRankAt = [&](uint32_t part) {
    const uint32_t next = end[part];
    return next < n ? merge_detail::rankOfSpan(ranks, piece, part, end[next]) : RankTable::kNoRank;
  };
  for (;;) {
    uint32_t best = 0;
    uint32_t bestRank = RankTable::kNoRank;
    for (uint32_t i = 0; i < n; ++i) {
      // Branch-free: which pair wins is unpredictable, and a mispredicted jump per part cost
      // more than the comparison itself.
      const bool lower = pairRank[i] < bestRank;
      bestRank = lower ? pairRank[i] : bestRank;
      best = lower ? i : best;
    }
    if (bestRank == RankTable::kNoRank) break;
    const uint32_t absorbed = end[best];
    end[best] = end[absorbed];
    pairRank[absorbed] = RankTable::kNoRank;
    rank[best] = bestRank;
    if (end[best] < n) previous[end[best]] = best;
    pairRank[best] = pairRankAt(best);
    if (best > 0) pairRank[previous[best]] = pairRankAt(previous[best]);
  }
  for (uint32_t i = 0; i < n; i = end[i]) {
    if (rank[i] != RankTable::kNoRank) visit(rank[i]);
  }
}

// Working memory of mergeLongPiece, reused by the pieces of one call so that a long text
// does not allocate per piece.
struct MergeScratch {
  // partEnd[s] is the end of the part starting at s; partStart[e] the start of the part ending
  // at e, so that both neighbours of a join are found in constant time.
  std::vector<uint32_t> partEnd;
  std::vector<uint32_t> partStart;
  std::vector<uint32_t> partRank;  // a joined part's rank is the rank of its pair
  // Candidate pairs as rank << 32 | start: the smallest is the lowest rank, leftmost.
  std::vector<uint64_t> heap;
};

// Merges `piece` of any length by the same rule in O(n log n) and calls visit(rank) for each
// resulting part that has a rank, left to right. A popped candidate counts only if the pair
// now starting at its position still has its rank; one that no longer does is stale. A stale
// candidate that passes the check stands for a current pair with the same key, so the order
// of joins is the same either way.
template <class Visit>
void mergeLongPiece(const RankTable& ranks, std::string_view piece, MergeScratch& scratch,
                    Visit&& visit) {
  const uint32_t n = uint32_t(piece.size());
  constexpr uint32_t kGone = 0;  // partEnd of a position that no longer starts a part
  std::vector<uint32_t>& partEnd = scratch.partEnd;
  std::vector<uint32_t>& partStart = scratch.partStart;
  std::vector<uint32_t>& partRank = scratch.partRank;
  std::vector<uint64_t>& heap = scratch.heap;
  partEnd.resize(n + 1);
  partStart.resize(n + 1);
  partRank.resize(n);
  heap.clear();
  for (uint32_t i = 0; i < n; ++i) {
    partEnd[i] = i + 1;
    partStart[i + 1] = i;
    partRank[i] = merge_detail::rankOfSpan(ranks, piece, i, i + 1);
  }
  // The rank of the pair starting at `start`, or kNoRank when there is none.
  auto pairRank = [&](uint32_t start) {
    const uint32_t middle = partEnd[start];
    if (middle == kGone || middle >= n) return RankTable::kNoRank;
    return merge_detail::rankOfSpan(ranks, piece, start, partEnd[middle]);
  };
  auto later = std::greater<uint64_t>();
  auto pushPair = [&](uint32_t start) {
    const uint32_t rank = pairRank(start);
    if (rank == RankTable::kNoRank) return;
    heap.push_back((uint64_t(rank) << 32) | start);
    std::push_heap(heap.begin(), heap.end(), later);
  };
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint32_t rank = pairRank(i);
    if (rank != RankTable::kNoRank) heap.push_back((uint64_t(rank) << 32) | i);
  }
  std::make_heap(heap.begin(), heap.end(), later);

  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const uint64_t top = heap.back();
    heap.pop_back();
    const uint32_t start = uint32_t(top);
    const uint32_t rank = uint32_t(top >> 32);
    if (pairRank(start) != rank) continue;
    const uint32_t middle = partEnd[start];
    const uint32_t end = partEnd[middle];
    partEnd[start] = end;
    partEnd[middle] = kGone;
    partRank[start] = rank;
    if (end < n) partStart[end] = start;
    if (start > 0) pushPair(partStart[start]);
    pushPair(start);
  }
  for (uint32_t start = 0; start < n; start = partEnd[start]) {
    if (partRank[start] != RankTable::kNoRank) visit(partRank[start]);
  }
}

// Splits one piece into its BPE parts by the quadratic rule, calling visit(rank) for each.
template <class Visit>
void mergePiece(const RankTable& ranks, std::string_view piece, MergeScratch& scratch,
                Visit&& visit) {
  if (piece.size() <= kShortPieceLimit) {
    mergeShortPiece(ranks, piece, visit);
  } else {
    mergeLongPiece(ranks, piece, scratch, visit);
  }
}

}  // namespace quillet::tokenizer
