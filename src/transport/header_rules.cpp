/*
 * Decides which methods, header names and header values may be written into a request. Names and
 * methods share one token test, while values are only searched for NUL, CR and LF, so bytes above
 * 0x7F pass. The functions hold no state, and syntax and ownership are separate questions: "Host"
 * is a valid header name here and also one the transport owns.
 */
#include "transport/header_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillet::transport {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

namespace {

// Framing and connection headers; Content-Length is checked against the body instead.
constexpr std::array<std::string_view, 8> kTransportOwned = {
    "connection", "host",    "keep-alive",        "proxy-connection",
    "te",         "trailer", "transfer-encoding", "upgrade"};

// Methods that turn a request into a tunnel or an echo of its own headers.
constexpr std::array<std::string_view, 3> kForbiddenMethods = {"CONNECT", "TRACE", "TRACK"};

bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  // The view's length leaves out the literal's terminating NUL, so a NUL byte is not found and
  // fails.
  return c < 0x80 && kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  // all_of is true for an empty range, so emptiness is tested first.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must match first, because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool isHeaderName(std::string_view name) { return isToken(name); }

bool isHeaderValue(std::string_view value) {
  // The length is given because the literal starts with a NUL; without it the set would be empty
  // and every value would pass.
  return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

bool isTransportOwnedHeader(std::string_view name) {
  return std::any_of(kTransportOwned.begin(), kTransportOwned.end(),
                     [name](std::string_view owned) { return equalsIgnoringCase(owned, name); });
}

std::optional<std::string> methodRefusal(std::string_view method) {
  if (!isToken(method)) return "the request method is not an HTTP token";
  for (std::string_view forbidden : kForbiddenMethods) {
    if (equalsIgnoringCase(forbidden, method)) {
      return "the request method " + std::string(forbidden) + " is not allowed";
    }
  }
  return std::nullopt;
}

}  // namespace quillet::transport
