#pragma once

#include <filesystem>
#include <string>

#include "bridge/command_router.hpp"
#include "bridge/handle_table.hpp"
#include "update/semantic_version.hpp"
#include "update/updater_settings.hpp"

namespace quillet::update {

// What the update commands need to know about the running program.
struct UpdateServiceContext {
  SemanticVersion currentVersion;
  // The executable whose install directory an update replaces; empty means the running one,
  // looked up afresh at every check.
  std::filesystem::path executable;
  // PEM file of the authorities trusted for update requests; empty means the system's.
  std::string caBundle;
};

/// The certificate bundle compiled in for update requests (empty: the system's trust store).
std::string compiledCaBundle();

/// Registers `update.check` and `update.downloadAndInstall`. Both answer from a worker thread
/// of their own; found updates are kept in `handles`, which must outlive every call.
void registerUpdateService(bridge::CommandRouter& router, bridge::HandleTable& handles,
                           const UpdaterSettings& settings, UpdateServiceContext context);

}  // namespace quillet::update
