#pragma once

#include <string>
#include <string_view>

namespace quillet::assets {

/// Replaces each "%XX" (two hex digits) by its byte; a "%" not followed by two hex digits
/// stays as it is. The result may not be valid UTF-8.
std::string percentDecode(std::string_view text);

/// The bytes as UTF-8, with every invalid sequence replaced by U+FFFD (one per maximal
/// invalid subpart, as the WHATWG decoder does).
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace quillet::assets
