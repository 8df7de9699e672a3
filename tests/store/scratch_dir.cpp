/*
 * Supplies the store tests with a temporary folder that removes itself, and with lookups over
 * loaded values and over the files in a folder.
 */
#include "scratch_dir.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace quillet::store::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-store-XXXXXX").string();
  // mkdtemp creates the folder and writes its final name into `pattern`, which is why the buffer
  // must be writable.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string valueOf(const StoredValues& values, const std::string& key) {
  for (const auto& [stored, value] : values) {
    if (stored == key) return value;
  }
  // A marker in place of an exception lets a test compare for absence as it would for a value.
  return "<absent>";
}

std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& dir,
                                                     const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace quillet::store::testing
