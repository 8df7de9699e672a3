/*
 * Checks the framing of a response as a byte stream: a head, any data, then an end or a failure.
 * Frames are appended to one string and taken apart again by a small reader, which relies on the
 * layout of a kind byte, a big-endian length and the payload. JSON payloads are compared after
 * parsing, so spacing and key order do not matter.
 */
#include "transport/frames.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "transport/limits.hpp"

namespace quillet::transport {
namespace {

// Splits framed bytes back into (kind, payload) pairs, checking every length on the way.
std::vector<std::pair<char, std::string>> unframe(const std::string& bytes) {
  std::vector<std::pair<char, std::string>> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    EXPECT_LE(at + kFrameHeaderBytes, bytes.size());
    std::size_t length = 0;
    for (std::size_t i = 1; i < kFrameHeaderBytes; ++i) {
      // The length has its highest byte first: 70000 ends in the bytes 01 11 70. The cast stops
      // bytes above 127 from being sign-extended and spoiling the sum.
      length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    // substr shortens a payload that is cut off, but the position still advances by the announced
    // length, so the check after the loop notices the gap.
    frames.emplace_back(bytes[at], bytes.substr(at + kFrameHeaderBytes, length));
    at += kFrameHeaderBytes + length;
  }
  EXPECT_EQ(at, bytes.size());
  return frames;
}

TEST(Frames, HeadBodyAndEndInOrder) {
  // The header value holds the single byte E9, which must appear in the JSON as the character
  // U+00E9.
  ResponseHead head{.status = 502,
                    .statusText = "Bad Gateway",
                    .headers = {{"x-should-retry", "false"}, {"x-latin", "caf\xe9"}},
                    .url = "http://127.0.0.1:9/v1/chat/completions",
                    .redirected = true,
                    .id = 42};
  std::string out;
  appendHeadFrame(out, head);
  // This is more than 65535 bytes, so a length kept in 16 bits would fail here.
  appendDataFrame(out, std::string(70000, 'x'));
  // The explicit size is needed because the literal starts with a NUL, where the string would
  // otherwise end.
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
