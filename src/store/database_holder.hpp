#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::store {

// The claim of one process to a settings database: an advisory lock on a file beside it
// (`<database>.lock`), which the system lets go when the process ends however it ends, so a
// crash never leaves the database refused. Two processes writing one conversation interleave
// their rows, so a second one must not open it while the first lives.
class DatabaseHolder {
 public:
  explicit DatabaseHolder(std::filesystem::path database);
  ~DatabaseHolder();
  DatabaseHolder(const DatabaseHolder&) = delete;
  DatabaseHolder& operator=(const DatabaseHolder&) = delete;

  /// Makes this process the database's holder, if it is not already; the refusal's text when
  /// another live process holds it. Where no lock file can be made (a read-only folder, say)
  /// nothing else can hold one either, and the claim succeeds without one.
  std::optional<std::string> claim();
  /// Lets the database go.
  void release();

 private:
  std::filesystem::path database_;
  std::filesystem::path lockFile_;
  int descriptor_ = -1;
  bool holding_ = false;
};

/// The refusal's text when another live process holds `database`, else none; holds nothing
/// itself afterwards.
std::optional<std::string> otherHolderOf(const std::filesystem::path& database);

}  // namespace quillet::store
