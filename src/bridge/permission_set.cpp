/*
 * Decides whether a call may run: one entry must fit its command, origin and window label all at
 * once, so an empty list refuses everything.
 */
#include "bridge/permission_set.hpp"

#include <algorithm>

namespace quillet::bridge {

bool globMatch(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, no recursion blow-up.
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starT = t;
    } else if (starP != std::string_view::npos) {
      // Lets the last star take one more byte and retries what follows it. With a*b on aXbYb the b
      // first matches at index 2, Y then fails, and the retries reach the final b at index 4.
      p = starP + 1, t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PermissionSet::allows(std::string_view command, std::string_view windowLabel,
                           bool ownOrigin) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Permission& entry) {
    return entry.command == command && (ownOrigin || !entry.ownOriginOnly) &&
           globMatch(entry.windowPattern, windowLabel);
  });
}

}  // namespace quillet::bridge
