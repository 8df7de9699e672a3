#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "update/date_time.hpp"
#include "update/result.hpp"
#include "update/semantic_version.hpp"

namespace quillet::update {

// Where one target's package lies and its signature.
struct PlatformEntry {
  std::string url;
  std::string signature;
};

// What an update endpoint answers with. The manifest is unsigned outside input: every field is
// checked for its type, and nothing in it is trusted before the package signature verifies.
struct UpdateManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<OffsetDateTime> pubDate;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

/// Reads a parsed JSON value as a manifest; the failure text names the offending field.
Result<UpdateManifest> readUpdateManifest(const nlohmann::json& value);

}  // namespace quillet::update
