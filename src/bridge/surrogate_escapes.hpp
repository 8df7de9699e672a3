#pragma once

#include <string>
#include <string_view>

namespace quillet::bridge {

/// `json` with every `\u` escape of a lone UTF-16 surrogate (a high one not followed by a low
/// one's escape, or a low one alone) inside its strings written as `\uFFFD`. A script string
/// may hold such a surrogate and JSON.stringify writes it out as an escape, which a strict
/// JSON reader refuses; the host reads it as U+FFFD, as it does with invalid UTF-8.
/// Everything else, valid or not, is left as it is.
std::string replaceLoneSurrogateEscapes(std::string_view json);

}  // namespace quillet::bridge
