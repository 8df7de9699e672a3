#pragma once

#include <string_view>

namespace quillet::services {

// The addresses link.open hands to the system: mail, telephone and web addresses whose scheme
// is followed by a word character and at least one more character.
inline constexpr std::string_view kLinkPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

/// Whether `address` matches kLinkPattern, with `\w` taken as any Unicode word character and
/// letter case significant. Text that is not valid UTF-8, or holds a NUL, never matches.
bool matchesLinkPattern(std::string_view address);

}  // namespace quillet::services
