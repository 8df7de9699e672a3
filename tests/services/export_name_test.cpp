/*
 * Checks that proposedFileName reduces any suggested text to a single plain file name, with a
 * default name when nothing usable remains, and that it shortens long names without breaking a
 * UTF-8 character.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "services/export_service.hpp"

namespace quillet::services {
namespace {

TEST(ProposedFileName, IsOneVisibleNameNeverAPath) {
  // In "../../.ssh/authorized_keys" the slashes become dashes and the leading dots go, which
  // leaves "-..-.ssh-authorized_keys".
  const std::pair<std::string, std::string> cases[] = {
      {"Quillet conversation 2026-12-15.md", "Quillet conversation 2026-12-15.md"},
      {"../../.ssh/authorized_keys", "-..-.ssh-authorized_keys"},
      {"/etc/passwd", "-etc-passwd"},
      {".bashrc", "bashrc"},
      {"a\nb\tc\x7f.md", "a-b-c-.md"},
      {"  spaced.md  ", "spaced.md"},
      {"Gespräch.md", "Gespräch.md"},
      {"", "Quillet conversation.md"},
      {"...", "Quillet conversation.md"},
  };
  for (const auto& [suggested, proposed] : cases) {
    EXPECT_EQ(proposedFileName(suggested), proposed) << suggested;
  }
}

TEST(ProposedFileName, CutsALongNameBetweenCharacters) {
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ä";  // two bytes each
  const std::string proposed = proposedFileName("x" + umlauts);
  // The input has 1 + 150 * 2 = 301 bytes. Whole characters end at odd sizes, so 199 bytes hold
  // the "x" and 99 umlauts.
  EXPECT_EQ(proposed.size(), 199u);
  EXPECT_EQ(proposed, "x" + umlauts.substr(0, 198));
}

}  // namespace
}  // namespace quillet::services
