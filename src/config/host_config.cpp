#include "config/host_config.hpp"

namespace quillet::config {

const HostConfig& hostConfig() {
  static const HostConfig config;
  return config;
}

const bridge::PermissionSet& hostPermissions() {
  static const bridge::PermissionSet permissions{{
      {"dialog.ask", "main"},
      {"app.restart", "main"},
      {"link.open", "main"},
      {"update.check", "main"},
      {"update.downloadAndInstall", "main"},
      {"window.close", "main"},
      {"window.maximize", "main"},
      {"window.minimize", "main"},
      {"window.startDrag", "main"},
      {"window.toggleMaximize", "main"},
      // The API key lives in the platform's credential store rather than the settings files.
      {"credentials.get", "main"},
      {"credentials.set", "main"},
      // Settings, usage totals and the conversation, kept by the host in its database.
      {"store.load", "main"},
      {"store.set", "main"},
      {"store.splice", "main"},
      // Copying an answer or a code block, and saving the conversation where the user picks.
      {"clipboard.write", "main"},
      {"conversation.export", "main"},
  }};
  return permissions;
}

}  // namespace quillet::config
