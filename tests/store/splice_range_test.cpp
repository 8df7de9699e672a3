/*
 * Checks that clampSplice turns the loose start and delete count of a JavaScript array splice into
 * a range that lies within a list of the given length. The table covers negative, fractional, huge
 * and infinite input.
 */
#include "store/splice_range.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillet::store {
namespace {

struct SpliceCase {
  const char* label;
  std::uint64_t length;
  // The inputs are doubles because they may be negative, fractional or infinite, while the clamped
  // results are plain unsigned counts.
  double start, deleteCount;
  std::uint64_t expectedStart, expectedDeleteCount;
};

TEST(ClampSplice, ClampsLikeArraySplice) {
  const double huge = 9007199254740991.0;
  const double infinite = std::numeric_limits<double>::infinity();
  const SpliceCase cases[] = {
      {"last entry of five", 5, 4, 1, 4, 1},
      {"append at the end", 5, 5, 0, 5, 0},
      {"start past the end", 5, 9, 3, 5, 0},
      {"delete past the end", 5, 3, 10, 3, 2},
      {"whole list with a huge count", 5, 0, huge, 0, 5},
      {"whole list with 1e21", 5, 0, 1e21, 0, 5},
      {"negative start counts from the end", 5, -1, 1, 4, 1},
      {"negative start beyond the front", 5, -9, 2, 0, 2},
      {"negative delete count removes nothing", 5, 2, -3, 2, 0},
      {"fractions are cut towards zero", 5, 1.9, 1.9, 1, 1},
      {"negative fraction start", 5, -0.5, 1, 0, 1},
      {"empty list", 0, 3, 3, 0, 0},
      {"infinite start", 5, infinite, 1, 5, 0},
      {"minus infinite start", 5, -infinite, 1, 0, 1},
  };
  for (const auto& row : cases) {
    // For length 5, start -9 gives 5 - 9 = -4 and is raised to 0. Start 3 with count 10 leaves
    // only 5 - 3 = 2 entries to delete.
    const SpliceRange range = clampSplice(row.length, row.start, row.deleteCount);
    EXPECT_EQ(range.start, row.expectedStart) << row.label;
    EXPECT_EQ(range.deleteCount, row.expectedDeleteCount) << row.label;
  }
}

}  // namespace
}  // namespace quillet::store
