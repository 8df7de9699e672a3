#pragma once

#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

// The word of a package signature's trusted comment that names the package's version, as the
// package tool writes it ("file:quillet-2.0.0-linux-x86_64.tar.gz version:2.0.0").
inline constexpr std::string_view kSignedVersionPrefix = "version:";

/// Succeeds only when the verified trusted comment names exactly one version, that version is
/// the one the manifest offered, and it is newer than the running one. The manifest is unsigned,
/// so without this a server could offer any older signed package under a newer number.
Status checkSignedVersion(std::string_view trustedComment, std::string_view offeredVersion,
                          std::string_view currentVersion);

}  // namespace quillet::update
