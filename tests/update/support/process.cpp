/*
 * Starts child programs with posix_spawnp and reads their output through a pipe. runProgram drains
 * the pipe to its end and then collects the exit status, while BackgroundProgram holds the pipe
 * and process id between readLine calls and ends the child in its destructor.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace quillet::update::testing {
namespace {

// The pointers refer into the strings of `argv`, which must outlive the result.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `argv` with its standard output (and error, when `mergeErrors`) on a pipe.
pid_t spawnWithPipe(const std::vector<std::string>& argv, int& readEnd, bool mergeErrors) {
  int pipeEnds[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies lose the flag and
  // stay open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (mergeErrors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  auto args = argvOf(argv);
  const int status = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent then closes its own write end, or reading would not reach end of file once the
  // child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (status != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("could not start " + argv[0]);
  }
  readEnd = pipeEnds[0];
  return pid;
}

// Gives -1 when waiting fails or a signal ended the child.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, std::string* output) {
  int readEnd = -1;
  // Standard error is merged in so that runProgramOrThrow can quote it.
  const pid_t pid = spawnWithPipe(argv, readEnd, true);
  std::string collected;
  char buffer[4096];
  ssize_t count = 0;
  // Waiting first could hang: a child blocks once the pipe is full.
  while ((count = ::read(readEnd, buffer, sizeof buffer)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    collected.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(readEnd);
  if (output) *output = std::move(collected);
  return waitFor(pid);
}

void runProgramOrThrow(const std::vector<std::string>& argv) {
  std::string output;
  if (runProgram(argv, &output) != 0) {
    throw std::runtime_error(argv[0] + " failed: " + output);
  }
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv) {
  pid_ = spawnWithPipe(argv, output_, false);
}

BackgroundProgram::~BackgroundProgram() {
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    waitFor(pid_);
  }
}

// One read may bring several lines or part of one: from "ab\ncd" this returns "ab" and keeps "cd"
// buffered.
std::string BackgroundProgram::readLine() {
  while (true) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char buffer[512];
    const ssize_t count = ::read(output_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw std::runtime_error("the background program ended its output");
    buffered_.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace quillet::update::testing
