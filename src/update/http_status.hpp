#pragma once

#include <string_view>

namespace quillet::update {

/// The standard reason phrase of an HTTP status code, or "" for a code without one.
std::string_view reasonPhrase(long status);

}  // namespace quillet::update
