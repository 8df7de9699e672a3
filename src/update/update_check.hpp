#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/http_client.hpp"
#include "update/pending_update.hpp"
#include "update/result.hpp"
#include "update/semantic_version.hpp"
#include "update/updater_settings.hpp"

namespace quillet::update {

// Everything one check needs; copied in, so checks share nothing.
struct CheckRequest {
  UpdaterSettings settings;
  SemanticVersion currentVersion;
  std::filesystem::path executable;
  std::vector<HttpHeader> headers;
  HttpClientOptions options;
  // Replaces both the target name and the manifest key when set.
  std::optional<std::string> target;
};

/// Asks the endpoints in order for a manifest and returns the update it offers, or nothing
/// when no strictly newer version exists; a failure carries the check's message text.
Result<std::optional<PendingUpdate>> checkForUpdate(const CheckRequest& request);

}  // namespace quillet::update
