#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "update/result.hpp"

namespace quillet::update {

// Settings of another system's installer: read, checked and carried along, never used here.
struct WindowsUpdaterSettings {
  std::string installMode = "passive";
  std::vector<std::string> installerArgs;
};

// The updater section of the host configuration.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // Base64 of the text of a minisign public key file; decoded only when a package is verified.
  std::string pubkey;
  WindowsUpdaterSettings windows;
};

/// Reads and checks an updater section ({"endpoints", "pubkey", "windows"}); every endpoint
/// must be an absolute https URL.
Result<UpdaterSettings> readUpdaterSettings(const nlohmann::json& section);

/// The updater section compiled into this program, as read by readUpdaterSettings.
nlohmann::json compiledUpdaterSection();

}  // namespace quillet::update
