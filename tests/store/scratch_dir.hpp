#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/store_database.hpp"

namespace quillet::store::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// The settings database file inside it.
  std::filesystem::path database() const { return path_ / "data" / "store.sqlite3"; }

 private:
  std::filesystem::path path_;
};

/// The stored value text of `key` in a load, or "<absent>".
std::string valueOf(const StoredValues& values, const std::string& key);

/// Files in `dir` whose names start with `prefix`.
std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& dir,
                                                     const std::string& prefix);

}  // namespace quillet::store::testing
