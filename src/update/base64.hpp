#pragma once

#include <string>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

/// Decodes standard base64 (RFC 4648 alphabet) that must be correctly padded with "=".
/// The failure names the first offending character or the bad padding.
Result<std::string> decodeBase64Strict(std::string_view text);

/// Whether `bytes` are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace quillet::update
