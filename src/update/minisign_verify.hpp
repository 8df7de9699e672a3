#pragma once

#include <string>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

/// Verifies `package` against a minisign signature and public key, each given as the base64
/// of its file's text. Succeeds only when the key ids match, the signature ("Ed" over the
/// bytes or "ED" over their BLAKE2b-512 digest) verifies and the global signature over the
/// signature and its trusted comment verifies; the trusted comment's text is then the result.
Result<std::string> verifyPackageSignature(std::string_view package, std::string_view signatureText,
                                           std::string_view publicKeyText);

}  // namespace quillet::update
