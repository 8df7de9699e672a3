/*
 * Checks the repair of text into well-formed UTF-8. Each case wraps an input and compares the
 * resulting view with the expected bytes, and a last test makes sure that good input is passed
 * through in place.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::tokenizer {
namespace {

// These three bytes are U+FFFD, the replacement character, in UTF-8.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct RepairCase {
  const char* label;
  std::string input;
  std::string expected;
};

TEST(WellFormedUtf8Test, ReplacesLoneSurrogatesAndInvalidSequences) {
  const std::string r = kReplacement;
  // The number of replacements is part of the contract. An encoded surrogate or a cut-off sequence
  // becomes one, while overlong forms and values above U+10FFFF become one per byte: F4 90 80 80
  // gives four.
  const std::vector<RepairCase> cases = {
      {"ASCII", "plain text", "plain text"},
      {"every sequence length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"high surrogate", "a\xED\xA0\x80z", "a" + r + "z"},
      {"low surrogate", "\xED\xBF\xBF", r},
      {"surrogate pair in generalised UTF-8", "\xED\xA0\xBD\xED\xB8\x80", r + r},
      {"last code point below surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"lone continuation bytes", "\x80\xBF", r + r},
      {"truncated two-byte sequence", "\xC3", r},
      {"truncated three-byte sequence", "\xE2\x82z", r + "z"},
      {"truncated four-byte sequence", "\xF0\x9F\x98", r},
      {"overlong encodings", "\xC0\xAF\xE0\x80\xAF", r + r + r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that never occur", "\xF5\xFE\xFF", r + r + r},
  };
  for (const RepairCase& c : cases) {
    const WellFormedUtf8 text(c.input);
    EXPECT_EQ(std::string(text.view()), c.expected) << c.label;
  }
}

TEST(WellFormedUtf8Test, KeepsWellFormedInputWithoutCopying) {
  const std::string input = "caf\xC3\xA9";
  const WellFormedUtf8 text(input);
  // Equal pointers prove that nothing was copied, so the input has to outlive the wrapper and its
  // view.
  EXPECT_EQ(text.view().data(), input.data());
}

}  // namespace
}  // namespace quillet::tokenizer
