#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/result.hpp"

namespace quillet::update {

// A Semantic Versioning 2.0.0 version. Pre-release and build identifiers are kept as written.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;
  std::vector<std::string> build;

  /// The version written back in its canonical form ("1.2.0-rc.1+7").
  std::string toString() const;
};

/// Parses `text` strictly as major.minor.patch[-pre][+build]; the failure names what is wrong.
Result<SemanticVersion> parseSemanticVersion(std::string_view text);

/// Orders by numbers, then pre-release precedence, then the build-metadata tie-break, so that
/// only versions written identically compare equal.
std::strong_ordering compareVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quillet::update
