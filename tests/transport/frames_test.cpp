/*
 * Writes frames into one string with the append functions and takes them apart again with unframe,
 * which yields pairs of a type letter and a payload. The frames follow each other without a gap in
 * the order of the calls, so the tests also show that their borders can be found. H and F payloads
 * are JSON, D holds raw bytes and E is empty.
 */
#include "transport/frames.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "transport/limits.hpp"
#include "unframe.hpp"

namespace quillet::transport {
namespace {

using test_support::unframe;

TEST(Frames, HeadBodyAndEndInOrder) {
  ResponseHead head{.status = 502,
                    .statusText = "Bad Gateway",
                    .headers = {{"x-should-retry", "false"}, {"x-latin", "caf\xe9"}},
                    .url = "http://127.0.0.1:9/v1/chat/completions",
                    .redirected = true,
                    .id = 42};
  std::string out;
  appendHeadFrame(out, head);
  // 70000 is more than the 65535 that a two-byte length could hold.
  appendDataFrame(out, std::string(70000, 'x'));
  // The explicit 3 is needed because the text begins with a NUL, which would otherwise end it.
  appendDataFrame(out, std::string("\0\r\n", 3));
  appendEndFrame(out);

  const auto frames = unframe(out);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].first, 'H');
  EXPECT_EQ(nlohmann::json::parse(frames[0].second),
            nlohmann::json::parse(R"({"status":502,"statusText":"Bad Gateway",
              "headers":[["x-should-retry","false"],["x-latin","caf\u00e9"]],
              "url":"http://127.0.0.1:9/v1/chat/completions","redirected":true,"id":42})"));
  EXPECT_EQ(frames[1], std::make_pair('D', std::string(70000, 'x')));
  EXPECT_EQ(frames[2], std::make_pair('D', std::string("\0\r\n", 3)));
  EXPECT_EQ(frames[3], std::make_pair('E', std::string()));
}

TEST(Frames, FailureCarriesItsMessageAsJson) {
  std::string out;
  appendFailureFrame(out, "Connection terminated unexpectedly \"\xff\"");
  const auto frames = unframe(out);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, 'F');
  // Invalid UTF-8 from a library message is replaced, never a reason to fail.
  EXPECT_EQ(nlohmann::json::parse(frames[0].second)["message"],
            "Connection terminated unexpectedly \"\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quillet::transport
