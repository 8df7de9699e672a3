/*
 * Drives app.restart through a router whose ending hooks only count or collect, so the test
 * process survives the exit it checks. The command starts the planned program and reports through
 * the hooks; the tests then compare the hooks' counts with what the started script recorded. The
 * plan built from argv is checked on its own.
 */
#include "services/process_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helper_programs.hpp"
#include "router_harness.hpp"

namespace quillet::services {
namespace {

// How the service asked the process to end.
struct Ending {
  int successes = 0;
  int handOvers = 0;
  std::vector<std::string> fatalMessages;
  ProcessEnd hooks() {
    // The hooks capture this object's address, so it must stay in place for as long as a call can
    // still reach them.
    return {.handOver = [this] { ++handOvers; },
            .exitSuccess = [this] { ++successes; },
            .exitFatal = [this](const std::string& text) { fatalMessages.push_back(text); }};
  }
};

class RestartTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch;
  testing::RouterHarness harness;
  Ending ending;
};

TEST_F(RestartTest, StartsTheProgramAgainWithTheSameArgumentsThenExitsWithSuccess) {
  const auto program = scratch.path() / "quillet";
  const auto record = scratch.path() / "restarted";
  testing::writeRecordingProgram(program, record);
  // Each argument shows a different loss if a shell or a joined command line came between: the
  // space would split, the substitution would run and the empty one would disappear.
  const std::vector<std::string> arguments{"--flag", "two words", "$(touch pwned)", ""};
  registerProcessService(harness.router, {program, arguments}, ending.hooks());

  harness.call("app.restart", nlohmann::json::object());

  EXPECT_EQ(ending.successes, 1);
  EXPECT_EQ(ending.handOvers, 1);
  EXPECT_TRUE(ending.fatalMessages.empty());
  // The script runs in a process of its own and may not have written yet when the call returns,
  // hence the wait.
  const auto started = testing::awaitRecord(record);
  ASSERT_TRUE(started) << "the new process did not start";
  EXPECT_EQ(*started, arguments);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "pwned"));
}

TEST_F(RestartTest, StopsWithTheFatalTextWhenTheNewProcessCannotStart) {
  // Nothing was written at this path, so starting it must fail.
  registerProcessService(harness.router, {scratch.path() / "gone", {}}, ending.hooks());
  harness.call("app.restart", nlohmann::json::object());
  EXPECT_EQ(ending.successes, 0);
  // An assertion, because the lines below index the first message.
  ASSERT_EQ(ending.fatalMessages.size(), 1u);
  EXPECT_TRUE(ending.fatalMessages[0].starts_with("application failed to start: "))
      << ending.fatalMessages[0];
  EXPECT_NE(ending.fatalMessages[0].find("gone"), std::string::npos) << ending.fatalMessages[0];
}

TEST_F(RestartTest, OnlyExitsWhenTheExecutableIsUnknown) {
  registerProcessService(harness.router, {{}, {"--flag"}}, ending.hooks());
  harness.call("app.restart", nlohmann::json::object());
  EXPECT_EQ(ending.successes, 1);
  // No new process: the name stays with this one until it ends.
  EXPECT_EQ(ending.handOvers, 0);
  EXPECT_TRUE(ending.fatalMessages.empty());
}

TEST(RestartPlan, HoldsTheRunningExecutableAndTheArgumentsAfterTheProgramPath) {
  std::string program = "./services_tests", first = "--one", second = "two";
  // The count of 3 passed below leaves out the closing null, as it does for main.
  char* argv[] = {program.data(), first.data(), second.data(), nullptr};
  const RestartPlan plan = restartPlanAtStart(3, argv);
  // The program path in argv is relative, so the plan cannot simply copy it.
  EXPECT_TRUE(plan.executable.is_absolute()) << plan.executable;
  EXPECT_EQ(plan.executable.filename(), "services_tests");
  EXPECT_EQ(plan.arguments, (std::vector<std::string>{"--one", "two"}));
}

}  // namespace
}  // namespace quillet::services
