/*
 * Turns a splice request into a row range that lies within the list, computing in doubles so that
 * negative or oversized input is clamped before the unsigned casts.
 */
#include "store/splice_range.hpp"

#include <algorithm>
#include <cmath>

namespace quillet::store {

SpliceRange clampSplice(std::uint64_t length, double start, double deleteCount) {
  const double size = static_cast<double>(length);
  double first = std::trunc(start);
  if (first < 0) {
    // With 5 rows, a start of -2 gives 3 and a start of -9 gives 0.
    first = std::max(size + first, 0.0);
  } else {
    first = std::min(first, size);
  }
  // `first` already lies between 0 and size, so the upper bound is not negative, as std::clamp
  // requires. With 5 rows and first 3, a count of 10 removes 2.
  const double removed = std::clamp(std::trunc(deleteCount), 0.0, size - first);
  return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(removed)};
}

}  // namespace quillet::store
