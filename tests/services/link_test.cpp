#include <gtest/gtest.h>

#include <string>

#include "helper_programs.hpp"
#include "router_harness.hpp"
#include "services/link_pattern.hpp"
#include "services/link_service.hpp"

namespace quillet::services {
namespace {

using testing::RouterHarness;

struct PatternCase {
  const char* address;
  bool matches;
};

TEST(LinkPattern, AcceptsWebMailAndTelephoneAddressesWithAWordCharacterAndOneMore) {
  const PatternCase cases[] = {
      {"https://ab", true},
      {"https://a", false},  // a word character, then nothing for ".+"
      {"http://a.b", true},
      {"https://github.com/x?y=1#z", true},
      {"mailto:someone@example.org", true},
      {"mailto:a", false},
      {"tel:+4930", false},  // "+" is no word character
      {"tel:030", true},
      {"https://ék", true},  // \w is Unicode
      {"https://日本", true},
      // Unicode's word class: alphabetic, marks, decimal digits, connector punctuation, join
      // controls; other numbers are not word characters.
      {"https://\u0301ab", true},   // combining acute accent (a mark)
      {"https://‿ab", true},        // undertie (connector punctuation)
      {"https://\u200Dab", true},   // zero width joiner (a join control)
      {"https://Ⅻab", true},        // Roman numeral twelve (a letter number, alphabetic)
      {"https://٣ab", true},        // Arabic-Indic digit three (a decimal digit)
      {"https://²ab", false},       // superscript two (another number)
      {"https://½ab", false},       // vulgar fraction one half (another number)
      {"https://\u00ADab", false},  // soft hyphen (a format character, not a join control)
      {"https://-ab", false},
      {"HTTPS://ab", false},  // case matters
      {"Mailto:ab", false},
      {" https://ab", false},  // anchored at the start
      {"ftp://x.y", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://a\nb", false},                          // "." does not cross a line end
      {"https://a\rb", true},                           // and only LF ends a line
      {"https://ab; rm -rf ~ $(id) `id` | & >", true},  // harmless: no shell ever sees it
      {"", false},
  };
  for (const auto& [address, matches] : cases) {
    EXPECT_EQ(matchesLinkPattern(address), matches) << address;
  }
  EXPECT_FALSE(matchesLinkPattern("https://a\xff\xfe")) << "invalid UTF-8";
  // The launcher would see only "https://ab".
  EXPECT_FALSE(matchesLinkPattern(std::string("https://ab\0.evil", 16))) << "NUL";
}

class LinkOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { registerLinkService(harness.router); }

  testing::ScratchDirectory scratch;
  RouterHarness harness;
};

TEST_F(LinkOpenTest, HandsTheAddressToXdgOpenAsOneArgumentWithoutAShell) {
  const auto record = scratch.path() / "launched";
  testing::writeRecordingProgram(scratch.path() / "xdg-open", record);
  testing::ScopedEnvironment path("PATH", scratch.path().string() + ":/usr/bin:/bin");

  const std::string address = "https://ab/'quoted' $(touch pwned) `id`;|&<>*";
  const auto answer = harness.call("link.open", {{"path", address}});
  ASSERT_FALSE(answer.failed()) << answer.error();
  EXPECT_EQ(answer.result(), nullptr);

  const auto launched = testing::awaitRecord(record);
  ASSERT_TRUE(launched) << "xdg-open was not started";
  EXPECT_EQ(*launched, std::vector<std::string>{address});
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "pwned"));
}

TEST_F(LinkOpenTest, RejectsAddressesOutsideThePatternWithTheExactText) {
  for (const char* address : {"https://a", "ftp://x.y", "--help"}) {
    EXPECT_EQ(harness.call("link.open", {{"path", address}}).error(),
              "Scoped command argument at position 0 must match regex validation "
              "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+")
        << address;
  }
}

TEST_F(LinkOpenTest, RejectsWithTheLaunchersFailureWhenItCannotStart) {
  testing::ScopedEnvironment path("PATH", scratch.path().string());
  const auto answer = harness.call("link.open", {{"path", "https://example.org"}});
  ASSERT_TRUE(answer.failed());
  EXPECT_NE(answer.error().find("xdg-open"), std::string::npos) << answer.error();
}

TEST_F(LinkOpenTest, RejectsAMissingOrMistypedPathNamingTheArgument) {
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"path", 7}},
                           nlohmann::json{{"path", {"https://ab"}}}}) {
    const auto answer = harness.call("link.open", args);
    ASSERT_TRUE(answer.failed()) << args;
    EXPECT_NE(answer.error().find("`path`"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("link.open"), std::string::npos) << answer.error();
  }
}

}  // namespace
}  // namespace quillet::services
