/*
 * Turns base64 text into raw bytes and separately checks whether bytes are UTF-8. Decoding is left
 * to libsodium, and the text is scanned a second time only when that fails, to word the failure.
 * The two public functions share no state, and the decoder accepts bytes that are not UTF-8, so a
 * caller that needs text has to run both.
 */
#include "update/base64.hpp"

#include <sodium.h>

#include <cstdint>

namespace quillet::update {
namespace {

bool isAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// libsodium only says that decoding failed; this finds out why, for the failure text.
std::string describeInvalid(std::string_view text) {
  // Once one "=" has been seen, any other character is the offender: "QQ=A" reports symbol 65 at
  // offset 3.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    if (!isAlphabet(c) || padding > 0) {
      return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
             std::to_string(i) + ".";
    }
  }
  // Four characters carry three bytes, so one left over holds only six bits and can't form a byte.
  if (text.size() % 4 == 1) return "Invalid input length.";
  return "Invalid padding";
}

}  // namespace

Result<std::string> decodeBase64Strict(std::string_view text) {
  // Room for the largest result plus slack: 7 characters give 6 bytes of space, and at most 5 are
  // decoded.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  const int status =
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  // libsodium stops quietly at the first byte it cannot use; all of the text must be used.
  if (status != 0 || end != text.data() + text.size()) return fail(describeInvalid(text));
  bytes.resize(length);
  return bytes;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // input is never read past it.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace quillet::update
