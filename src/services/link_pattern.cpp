#include "services/link_pattern.hpp"

#include <glib.h>

#include <memory>
#include <string>

namespace quillet::services {
namespace {

struct RegexRelease {
  void operator()(GRegex* regex) const { g_regex_unref(regex); }
};

// Unicode's word character (UTS #18, annex C): alphabetic, marks, decimal digits, connector
// punctuation and the join controls. PCRE's own \w under (*UCP) is letters, every number and
// "_" instead, which lets "²" or "½" in and keeps a combining mark or "‿" out.
constexpr std::string_view kUnicodeWordClass =
    R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}])";

// kLinkPattern with every \w spelled as kUnicodeWordClass.
std::string withUnicodeWordClass(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) == R"(\w)") {
      out += kUnicodeWordClass;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

GRegex* compileLinkPattern() {
  // LF as the only line end keeps "." close to what other engines mean by it. The pattern is
  // a constant, so compiling cannot fail.
  const std::string pattern = withUnicodeWordClass(kLinkPattern);
  return g_regex_new(pattern.c_str(), GRegexCompileFlags(G_REGEX_OPTIMIZE | G_REGEX_NEWLINE_LF),
                     GRegexMatchFlags(0), nullptr);
}

}  // namespace

bool matchesLinkPattern(std::string_view address) {
  static const std::unique_ptr<GRegex, RegexRelease> regex(compileLinkPattern());
  // g_utf8_validate also refuses NUL, which no process argument could carry: the launcher
  // would see only the part before it, not the address checked here.
  if (!g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr)) return false;
  return g_regex_match_full(regex.get(), address.data(), static_cast<gssize>(address.size()), 0,
                            GRegexMatchFlags(0), nullptr, nullptr);
}

}  // namespace quillet::services
