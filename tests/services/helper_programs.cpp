#include "helper_programs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace quillet::services::testing {
namespace {

// How long a detached program may take to leave its record before the test gives up.
constexpr int kRecordPolls = 200;
// Together with the poll count this allows 200 * 50 ms, about ten seconds.
constexpr auto kRecordPollInterval = std::chrono::milliseconds(50);

}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  path_ = std::filesystem::path(::testing::TempDir()) /
          ("quillet-services-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeRecordingProgram(const std::filesystem::path& program,
                           const std::filesystem::path& record) {
  std::ofstream script(program);
  // printf writes each argument verbatim; the rename makes the record appear complete.
  script << "#!/bin/sh\n"
         << "printf '%s\\n' \"$@\" > '" << record.string() << ".part'\n"
         << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
  // The script must be closed before anyone runs it: the text may still be buffered, and Linux
  // refuses to execute a file that is open for writing.
  script.close();
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> awaitRecord(const std::filesystem::path& record) {
  for (int poll = 0; poll < kRecordPolls; ++poll) {
    // The record gets its name by a rename after it is written, so once it exists it can be read
    // whole.
    if (std::filesystem::exists(record)) {
      std::ifstream in(record);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines;
    }
    std::this_thread::sleep_for(kRecordPollInterval);
  }
  return std::nullopt;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  // The old value is copied, since setenv may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name)) previous_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    setenv(name_, previous_->c_str(), 1);
  } else {
    // A variable that was not set before is removed again, not left empty.
    unsetenv(name_);
  }
}

}  // namespace quillet::services::testing
