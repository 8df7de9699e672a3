#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillet::update::testing {

// Runs a program (found on PATH) to its end; returns its exit status and, if asked, its
// standard output. Throws when it cannot be started.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// As runProgram, but throws with the program's output when it does not exit with 0.
void runProgramOrThrow(const std::vector<std::string>& argv);

// A program left running in the background, ended (SIGTERM, then waited for) on destruction.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& argv);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The next line of its standard output, without the line feed; throws at end of output.
  std::string readLine();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace quillet::update::testing
