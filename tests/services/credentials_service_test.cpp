/*
 * Sends credential reads and writes through a test router and checks that bad ones are refused
 * with an error that names the problem without repeating the secret. Setup registers the service
 * with a store opened under a test name, and each test then works through the harness alone.
 */
#include "services/credentials_service.hpp"

#include <gtest/gtest.h>

#include "router_harness.hpp"

namespace quillet::services {
namespace {

// Names other than the API key are refused before the store is reached, so the real store
// serves here even without a Secret Service.
class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerCredentialsService(harness.router, *store); }

  // Declared before the harness so that it is destroyed after the router whose commands were
  // registered with it.
  std::unique_ptr<platform::CredentialStore> store =
      platform::openCredentialStore("com.morvant.quillet.test", "Quillet test: ");
  testing::RouterHarness harness;
};

TEST_F(CredentialsTest, RefusesEveryItemButTheApiKey) {
  // "_TOKEN" and "_token " are near misses: the name is compared exactly, without folding case or
  // trimming spaces.
  for (const char* key : {"_org", "token", "_TOKEN", "_token ", ""}) {
    const auto read = harness.call("credentials.get", {{"key", key}});
    ASSERT_TRUE(read.failed()) << key;
    EXPECT_EQ(read.error(),
              "credentials.get: only the item `_token` is kept in the credential store");
    const auto written = harness.call("credentials.set", {{"key", key}, {"value", "sk-secret"}});
    ASSERT_TRUE(written.failed()) << key;
    // The refused value must not leak into the error text.
    EXPECT_EQ(written.error().find("sk-secret"), std::string::npos);
  }
}

TEST_F(CredentialsTest, RefusesMissingOrMistypedArgumentsWithoutEchoingTheValue) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* argument;
  };
  // Each row has one faulty argument, which the error must name. The row with an object as `value`
  // matters most: a type error that printed the offending JSON would reveal the nested secret.
  const Case cases[] = {
      {"credentials.get", nlohmann::json::object(), "`key`"},
      {"credentials.get", {{"key", 1}}, "`key`"},
      {"credentials.set", {{"key", "_token"}}, "`value`"},
      {"credentials.set", {{"key", "_token"}, {"value", {{"secret", "sk-secret"}}}}, "`value`"},
      {"credentials.set", {{"key", nullptr}, {"value", "sk-secret"}}, "`key`"},
  };
  for (const auto& [command, args, argument] : cases) {
    const auto answer = harness.call(command, args);
    ASSERT_TRUE(answer.failed()) << args;
    EXPECT_NE(answer.error().find(argument), std::string::npos) << answer.error();
    EXPECT_EQ(answer.error().find("sk-secret"), std::string::npos) << answer.error();
  }
}

}  // namespace
}  // namespace quillet::services
