#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bridge/command_router.hpp"

namespace quillet::services {

// How to start this program again, fixed when the process started: an update may replace the
// executable file later, and the toolkit strips the options it consumes from argv.
struct RestartPlan {
  // Empty when the path could not be determined; a restart then only ends the process.
  std::filesystem::path executable;
  // The process's arguments without the program path.
  std::vector<std::string> arguments;
};

/// The plan for this process; call it first thing in main, before anything edits argv.
RestartPlan restartPlanAtStart(int argc, char** argv);

// How the process ends; main decides, so the service only asks.
struct ProcessEnd {
  // Gives up, before the new process starts, what only one running instance may hold (its
  // name on the session bus); may be empty.
  std::function<void()> handOver;
  // Ends the process with status 0.
  std::function<void()> exitSuccess;
  // Ends the process with a fatal message and a non-zero status.
  std::function<void(const std::string& message)> exitFatal;
};

/// Registers `app.restart`: starts a new process from the plan, then ends this one. The call
/// is never answered.
void registerProcessService(bridge::CommandRouter& router, RestartPlan plan, ProcessEnd end);

}  // namespace quillet::services
