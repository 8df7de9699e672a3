#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::config {

/// The locale whose conventions times of day follow, as POSIX orders the variables: LC_ALL,
/// then LC_TIME, then LANG, the first one set and non-empty; "C" (the system's default) when
/// none is. Null arguments count as unset.
std::string_view timeLocaleName(const char* lcAll, const char* lcTime, const char* lang);

/// A POSIX locale name (`language[_territory][.codeset][@modifier]`) as a BCP 47 language tag
/// ("en_GB.UTF-8" → "en-GB", "sr_RS@latin" → "sr-Latn-RS"). "C" and "POSIX" keep a 24-hour
/// clock, as their time format does: "en-US-u-hc-h23". Nothing for a name of another form.
std::optional<std::string> languageTagOf(std::string_view posixName);

}  // namespace quillet::config
