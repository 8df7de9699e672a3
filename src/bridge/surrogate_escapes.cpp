#include "bridge/surrogate_escapes.hpp"

#include <optional>

namespace quillet::bridge {
namespace {

constexpr std::string_view kReplacementEscape = "\\uFFFD";
// A `\u` escape: backslash, "u", four hexadecimal digits.
constexpr std::size_t kEscapeLength = 6;

// The code unit of the `\uXXXX` escape at `at`, if one stands there.
std::optional<unsigned> codeUnitAt(std::string_view text, std::size_t at) {
  if (at > text.size() || text.size() - at < kEscapeLength || text[at] != '\\' ||
      text[at + 1] != 'u') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replaceLoneSurrogateEscapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  std::size_t i = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (!inString) {
      inString = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    const auto unit = codeUnitAt(json, i);
    if (!unit) {
      // Another escape (\n, \", \\ ...) or a broken one: copy the backslash and the character
      // it escapes, so an escaped backslash never starts an escape of its own.
      out += json.substr(i, 2);
      i += 2;
      continue;
    }
    if (isHighSurrogate(*unit)) {
      const auto next = codeUnitAt(json, i + kEscapeLength);
      if (next && isLowSurrogate(*next)) {
        out += json.substr(i, 2 * kEscapeLength);
        i += 2 * kEscapeLength;
        continue;
      }
      out += kReplacementEscape;
    } else if (isLowSurrogate(*unit)) {
      out += kReplacementEscape;
    } else {
      out += json.substr(i, kEscapeLength);
    }
    i += kEscapeLength;
  }
  return out;
}

}  // namespace quillet::bridge
