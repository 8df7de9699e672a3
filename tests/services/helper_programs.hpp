#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet::services::testing {

// A directory of its own for one test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes an executable shell script at `program` that records the arguments it was started
/// with in `record`, one per line, once it has them all.
void writeRecordingProgram(const std::filesystem::path& program,
                           const std::filesystem::path& record);

/// The lines of `record` once a recording program has written it; none if it never appears.
std::optional<std::vector<std::string>> awaitRecord(const std::filesystem::path& record);

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace quillet::services::testing
