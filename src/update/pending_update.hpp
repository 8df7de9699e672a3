#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "update/date_time.hpp"
#include "update/http_client.hpp"
#include "update/updater_settings.hpp"

namespace quillet::update {

// What a successful check found, kept under its handle until a download installs it.
struct PendingUpdate {
  std::string currentVersion;
  std::string version;
  std::optional<OffsetDateTime> date;
  std::optional<std::string> body;
  std::string target;
  std::string downloadUrl;
  std::string signature;
  std::vector<HttpHeader> headers;
  HttpClientOptions requestOptions;
  std::filesystem::path installLocation;
  UpdaterSettings settings;
};

/// The check's answer with its six keys in order; `update` null means no update.
nlohmann::ordered_json updateCheckResult(const PendingUpdate* update, std::uint32_t rid);

}  // namespace quillet::update
