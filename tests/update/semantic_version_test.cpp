/*
 * Checks which texts parseSemanticVersion accepts and how compareVersions orders the results. The
 * tests are tables, so a new case is one more row; the ordering tests parse their texts first and
 * so depend on the parser.
 */
#include "update/semantic_version.hpp"

#include <gtest/gtest.h>

namespace quillet::update {
namespace {

TEST(SemanticVersion, ParsesAndWritesBackCanonicalForms) {
  // The text must come back unchanged, so a build part such as 001 keeps its zeros.
  // 18446744073709551615 is the largest unsigned 64-bit value.
  for (const char* text :
       {"0.0.0", "1.1.3", "1.2.0-beta.1", "1.0.0-alpha-1.0.x7", "1.1.3+1", "1.1.3+001.build-7",
        "10.20.30-rc.1+exp.sha.5114f85", "18446744073709551615.0.0"}) {
    const auto version = parseSemanticVersion(text);
    ASSERT_TRUE(version) << text << ": " << version.error();
    EXPECT_EQ(version->toString(), text);
  }
}

TEST(SemanticVersion, RefusesMalformedTexts) {
  // The last text is one above the 64-bit maximum, so overflow must be an error and not wrap to 0.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                           "1.2.3+", "1.2.3-a..b", "1.2.3-01", "1.2.3-a_b", "1.2.3+a+b", "a.b.c",
                           " 1.2.3", "1.2.3 ", "v1.2.3", "-1.2.3", "18446744073709551616.0.0"}) {
    const auto version = parseSemanticVersion(text);
    ASSERT_FALSE(version) << text;
    EXPECT_NE(version.error().find("invalid version"), std::string::npos);
  }
}

// Numeric parts compare as numbers, so beta.2 is below beta.11 although text order would reverse
// them. Other parts compare by character code, which puts Z (90) before a (97). Build numbers of
// equal value are split by leading zeros: 1 is below 01.
TEST(SemanticVersion, OrdersByNumbersThenPreReleaseThenBuild) {
  // Each row: lower, higher.
  const std::pair<const char*, const char*> ascending[] = {
      {"1.1.3", "1.1.4"},
      {"1.1.9", "1.2.0"},
      {"1.9.9", "2.0.0"},
      {"1.1.10", "1.1.11"},
      {"1.1.3-rc.1", "1.1.3"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-Z", "1.0.0-a"},
      // Build metadata breaks the tie that Semantic Versioning leaves open.
      {"1.1.3", "1.1.3+1"},
      {"1.1.3+1", "1.1.3+2"},
      {"1.1.3+2", "1.1.3+10"},
      {"1.1.3+1", "1.1.3+01"},
      {"1.1.3+99", "1.1.3+a"},
      {"1.1.3+a", "1.1.3+b"},
      {"1.1.3+a", "1.1.3+a.1"},
      {"1.1.3-rc.1+9", "1.1.3-rc.2"},
  };
  // Both directions are checked, so a comparison that gives the same sign for either order fails.
  for (const auto& [lowerText, higherText] : ascending) {
    const auto lower = parseSemanticVersion(lowerText);
    const auto higher = parseSemanticVersion(higherText);
    ASSERT_TRUE(lower && higher) << lowerText << " " << higherText;
    EXPECT_TRUE(compareVersions(*lower, *higher) < 0) << lowerText << " < " << higherText;
    EXPECT_TRUE(compareVersions(*higher, *lower) > 0) << higherText << " > " << lowerText;
  }
  for (const char* text : {"1.1.3", "1.1.3-rc.1", "1.1.3+001"}) {
    const auto version = parseSemanticVersion(text);
    EXPECT_TRUE(compareVersions(*version, *version) == 0) << text;
  }
}

}  // namespace
}  // namespace quillet::update
