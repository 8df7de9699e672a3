/*
 * Checks, table by table, how a locale name is chosen from three environment values and how that
 * name becomes a language tag. Both functions get their input as arguments, so no case sets an
 * environment variable.
 */
#include "config/time_locale.hpp"

#include <gtest/gtest.h>

namespace quillet::config {
namespace {

TEST(TimeLocale, FollowsPosixPrecedence) {
  struct Case {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    std::string_view expected;
  };
  // An empty string counts as unset, like a null pointer: in the third row both earlier values are
  // empty and "en_US.UTF-8" decides.
  const Case cases[] = {
      {nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en_GB.UTF-8"},
      {"de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
      {"", "", "en_US.UTF-8", "en_US.UTF-8"},
      {nullptr, nullptr, nullptr, "C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeLocaleName(c.lcAll, c.lcTime, c.lang), c.expected) << c.expected;
  }
}

TEST(TimeLocale, PosixNamesBecomeLanguageTags) {
  // The encoding is dropped, and @latin turns into a script between language and region while
  // @euro vanishes. A malformed region such as GBR gives no tag at all, not a shortened one.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"en_GB.UTF-8", "en-GB"},
      {"en_US", "en-US"},
      {"de", "de"},
      {"fr_CA.utf8", "fr-CA"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"de_DE@euro", "de-DE"},
      {"es_419.UTF-8", "es-419"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"C", "en-US-u-hc-h23"},
      {"C.UTF-8", "en-US-u-hc-h23"},
      {"POSIX", "en-US-u-hc-h23"},
      {"", std::nullopt},
      {"english", std::nullopt},
      {"en_GBR", std::nullopt},
      {"e1_GB", std::nullopt},
      {"en_G\"B", std::nullopt},
      {"/usr/share/locale/x", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(languageTagOf(name), expected) << name;
  }
}

}  // namespace
}  // namespace quillet::config
