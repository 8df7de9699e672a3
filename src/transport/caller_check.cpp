/*
 * Checks a request's facts in turn and returns the first reason to refuse it, or none when all
 * hold.
 */
#include "transport/caller_check.hpp"

#include "transport/limits.hpp"

namespace quillet::transport {

std::optional<std::string> callerRefusal(const CallerFacts& facts, std::string_view origin) {
  if (!facts.fromMainWebView) return "the request does not come from the main window";
  const std::string originPrefix = std::string(origin) + "/";
  if (!facts.topDocumentUri.starts_with(originPrefix)) {
    return "the main window does not show the interface document";
  }
  if (facts.method != kRequestMethod) return "the reserved path answers POST only";
  // An absent Origin passes, but an absent Referer refuses the request.
  const bool foreignOrigin = facts.originHeader && *facts.originHeader != origin;
  const bool ownReferer = facts.refererHeader && facts.refererHeader->starts_with(originPrefix);
  if (foreignOrigin || !ownReferer) {
    return "the request does not come from the interface document's origin";
  }
  return std::nullopt;
}

}  // namespace quillet::transport
