/*
 * Checks which signed comments let an update proceed, given the offered and the running version.
 * Both tables feed checkSignedVersion row by row; refused rows also pin the exact message, which
 * shows which rule stopped them.
 */
#include "update/signed_version.hpp"

#include <gtest/gtest.h>

namespace quillet::update {
namespace {

TEST(SignedVersion, AcceptsOnlyTheOfferedVersionWhenItIsNewer) {
  // Fields may be split by spaces or tabs and stand in any order, and a leading "v" is ignored.
  // The last row counts 1.1.3+1 as newer than 1.1.3, although Semantic Versioning gives build
  // metadata no precedence.
  const char* accepted[][3] = {
      // trusted comment, offered, running
      {"file:quillet-2.0.0-linux-x86_64.tar.gz version:2.0.0", "2.0.0", "1.1.3"},
      {"timestamp:0\tversion:v1.1.4\tfile:p", "1.1.4", "1.1.3"},
      {"version:1.1.3+1", "1.1.3+1", "1.1.3"},
  };
  for (const auto& [comment, offered, running] : accepted) {
    const Status status = checkSignedVersion(comment, offered, running);
    EXPECT_TRUE(status) << comment << ": " << status.error();
  }

  // In the first row 1.0.0 is also older than 1.1.3, yet the mismatch is reported, so the
  // comparison with the offer comes first. The last row is refused even though its first version
  // matches the offer.
  const char* refused[][4] = {
      // A real older package served under a manifest that claims a newer number.
      {"file:quillet-1.0.0-linux-x86_64.tar.gz version:1.0.0", "9.9.9", "1.1.3",
       "the update package is signed as version 1.0.0, not as the offered 9.9.9"},
      {"version:2.0.0+build", "2.0.0", "1.1.3",
       "the update package is signed as version 2.0.0+build, not as the offered 2.0.0"},
      {"version:1.1.3", "1.1.3", "1.1.3",
       "the update package's version 1.1.3 is not newer than the running 1.1.3"},
      {"version:1.0.0", "1.0.0", "1.1.3",
       "the update package's version 1.0.0 is not newer than the running 1.1.3"},
      {"version:1.1.3-rc.1", "1.1.3-rc.1", "1.1.3",
       "the update package's version 1.1.3-rc.1 is not newer than the running 1.1.3"},
      // minisign's own default comment names no version.
      {"timestamp:1700000000\tfile:quillet.tar.gz", "2.0.0", "1.1.3",
       "the update package's signature names no version"},
      {"", "2.0.0", "1.1.3", "the update package's signature names no version"},
      {"myversion:2.0.0", "2.0.0", "1.1.3", "the update package's signature names no version"},
      {"version:2.0.0 version:1.0.0", "2.0.0", "1.1.3",
       "the update package's signature names more than one version"},
  };
  for (const auto& [comment, offered, running, expected] : refused) {
    const Status status = checkSignedVersion(comment, offered, running);
    ASSERT_FALSE(status) << comment;
    EXPECT_EQ(status.error(), expected);
  }
  // Two components do not make a version. rfind with position 0 tests for a prefix, leaving the
  // detail after the colon open.
  const Status unreadable = checkSignedVersion("version:2.0", "2.0.0", "1.1.3");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().rfind("the update package's signature names no valid version: ", 0),
            0u)
      << unreadable.error();
}

}  // namespace
}  // namespace quillet::update
