#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "transport/limits.hpp"

namespace quillet::transport::test_support {

// Splits framed bytes back into (kind, payload) pairs, checking every length on the way.
inline std::vector<std::pair<char, std::string>> unframe(const std::string& bytes) {
  std::vector<std::pair<char, std::string>> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    EXPECT_LE(at + kFrameHeaderBytes, bytes.size());
    std::size_t length = 0;
    for (std::size_t i = 1; i < kFrameHeaderBytes; ++i) {
      length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    frames.emplace_back(bytes[at], bytes.substr(at + kFrameHeaderBytes, length));
    at += kFrameHeaderBytes + length;
  }
  EXPECT_EQ(at, bytes.size());
  return frames;
}

}  // namespace quillet::transport::test_support
