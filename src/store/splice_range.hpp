#pragma once

#include <cstdint>

namespace quillet::store {

// The rows a splice removes, after clamping like Array.prototype.splice.
struct SpliceRange {
  std::uint64_t start = 0;
  std::uint64_t deleteCount = 0;
};

/// Clamps `start` and `deleteCount` (any finite numbers; fractions are cut towards zero) to a
/// list of `length` rows: a negative start counts from the end, a start past the end means the
/// end, and at most the rows from start to the end are removed.
SpliceRange clampSplice(std::uint64_t length, double start, double deleteCount);

}  // namespace quillet::store
