/*
 * Records how this process was launched, then uses that record on `app.restart` to start a
 * successor before ending this process through the caller's callbacks.
 */
#include "services/process_service.hpp"

#include <system_error>
#include <utility>

#include "services/detached_process.hpp"

namespace quillet::services {
namespace {

// Linux names the running executable here, even after the file has been moved.
constexpr const char* kOwnExecutableLink = "/proc/self/exe";
constexpr const char* kStartFailed = "application failed to start: ";

}  // namespace

RestartPlan restartPlanAtStart(int argc, char** argv) {
  RestartPlan plan;
  std::error_code error;
  plan.executable = std::filesystem::read_symlink(kOwnExecutableLink, error);
  if (error) plan.executable.clear();
  // Index 0 is skipped because the resolved executable path takes its place: {"app", "--x"} keeps
  // only "--x".
  for (int index = 1; index < argc; ++index) plan.arguments.emplace_back(argv[index]);
  return plan;
}

void registerProcessService(bridge::CommandRouter& router, RestartPlan plan, ProcessEnd end) {
  router.add("app.restart",
             [plan = std::move(plan), end = std::move(end)](bridge::CommandRequest&) {
               if (!plan.executable.empty()) {
                 // Must precede the launch: the successor runs concurrently and could otherwise
                 // find the claim still taken.
                 if (end.handOver) end.handOver();
                 std::vector<std::string> argv{plan.executable.string()};
                 argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
                 if (auto failure = startDetached(argv)) {
                   // Any hand-over has already happened, so a failed launch ends this process too,
                   // with the launch error in the message.
                   end.exitFatal(kStartFailed + *failure);
                   return;
                 }
               }
               end.exitSuccess();
             });
}

}  // namespace quillet::services
