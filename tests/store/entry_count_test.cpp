/*
 * Checks that countArrayEntries counts the direct elements of a JSON array and gives no value for
 * other JSON or for text that does not parse.
 */
#include "store/entry_count.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillet::store {
namespace {

TEST(CountArrayEntries, CountsTopLevelElementsOfArraysOnly) {
  // An empty array gives 0, which is distinct from no value. The row with 100000 nested brackets
  // would be likely to exhaust the stack of a recursive parser.
  const struct {
    const char* label;
    std::string text;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"empty array", "[]", 0},
      {"entries of every kind", R"([1,"a",null,true,{"a":[1,2]},[3,[4]]])", 6},
      {"nested arrays count once", "[[],[[]],[[[]]]]", 3},
      {"white space", " [ 1 , 2 ] ", 2},
      {"object", R"({"a":1})", std::nullopt},
      {"string", R"("[1,2]")", std::nullopt},
      {"not JSON", "[1,2", std::nullopt},
      {"trailing garbage", "[1] x", std::nullopt},
      {"the text undefined", "undefined", std::nullopt},
      {"empty text", "", std::nullopt},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), 1},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(countArrayEntries(row.text), row.expected) << row.label;
  }
}

}  // namespace
}  // namespace quillet::store
