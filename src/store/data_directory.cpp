/*
 * Builds the store's paths by joining names; nothing is created or checked on disk.
 */
#include "store/data_directory.hpp"

#include <glib.h>

namespace quillet::store {

std::filesystem::path dataDirectory(std::string_view identifier) {
  // GLib owns the returned string, so it is copied into the path and not freed.
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
}

std::filesystem::path databaseFile(std::string_view identifier) {
  return dataDirectory(identifier) / "store.sqlite3";
}

}  // namespace quillet::store
