#include "services/detached_process.hpp"

#include <glib.h>

namespace quillet::services {

std::optional<std::string> startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return "no program to start";
  std::vector<gchar*> vector;
  vector.reserve(argv.size() + 1);
  for (const std::string& argument : argv) vector.push_back(const_cast<gchar*>(argument.c_str()));
  vector.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the program is adopted by init and
  // never lingers as a zombie of ours; a failed exec is still reported back through a pipe.
  GError* error = nullptr;
  if (g_spawn_async(nullptr, vector.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    &error)) {
    return std::nullopt;
  }
  std::string message = error->message;
  g_error_free(error);
  return message;
}

}  // namespace quillet::services
