#pragma once

#include <string>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

// An absolute URL as the URL parser writes it back.
struct ParsedUrl {
  std::string text;
  std::string scheme;  // lowercase
};

/// Parses `text` as an absolute URL; the failure is the URL parser's message.
Result<ParsedUrl> parseAbsoluteUrl(std::string_view text);

}  // namespace quillet::update
