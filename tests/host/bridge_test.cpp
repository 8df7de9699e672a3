#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_router.hpp"
#include "bridge/handle_table.hpp"
#include "bridge/script_literal.hpp"
#include "config/host_config.hpp"

namespace quillet::bridge {
namespace {

using nlohmann::json;

// Collects the answer a call received.
struct Recorded {
  std::optional<Answer> answer;
  int count = 0;
  Responder responder() {
    return Responder([this](Answer a) {
      answer = std::move(a);
      ++count;
    });
  }
  std::string error() const { return std::get<CommandError>(*answer).message; }
  json result() const { return std::get<JsonResult>(*answer); }
};

struct SentMessage {
  std::string label;
  std::uint64_t channel;
  json message;
};

class RouterTest : public ::testing::Test {
 protected:
  std::vector<SentMessage> sent;
  CommandRouter router{config::hostPermissions(),
                       [this](const std::string& label, std::uint64_t id, const json& message) {
                         sent.push_back({label, id, message});
                       }};
  const Caller main{"main", true};

  Recorded call(std::string_view payload, const Caller& caller) {
    Recorded recorded;
    router.dispatch(payload, caller, recorded.responder());
    return recorded;
  }
  Recorded call(std::string_view payload) { return call(payload, main); }
};

TEST_F(RouterTest, RefusesCommandsOutsideThePermissionSetWhateverIsRegistered) {
  bool ran = false;
  router.add("window.unmaximize", [&](CommandRequest&) { ran = true; });
  EXPECT_EQ(call(R"({"cmd":"dialog.message","args":{}})").error(),
            "Command dialog.message not allowed by ACL");
  EXPECT_EQ(call(R"({"cmd":"window.unmaximize","args":{}})").error(),
            "Command window.unmaximize not allowed by ACL");
  EXPECT_FALSE(ran);
}

TEST_F(RouterTest, RefusesOtherOriginsAndOtherWindowsForEveryCommand) {
  router.add("window.close", [](CommandRequest& request) { request.responder.resolve(nullptr); });
  for (const Caller& caller : {Caller{"main", false}, Caller{"other", true}}) {
    EXPECT_EQ(call(R"({"cmd":"window.close","args":{}})", caller).error(),
              "Command window.close not allowed by ACL");
  }
  EXPECT_EQ(call(R"({"cmd":"window.close","args":{}})").result(), nullptr);
}

TEST_F(RouterTest, GrantedButUnregisteredIsNotFound) {
  EXPECT_EQ(call(R"({"cmd":"link.open","args":{"path":"https://ab"}})").error(),
            "Command link.open not found");
}

TEST_F(RouterTest, RejectsMalformedCallsWithoutRunningAnything) {
  for (const char* payload : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":7})"}) {
    const auto recorded = call(payload);
    EXPECT_EQ(recorded.count, 1) << payload;
    EXPECT_TRUE(std::holds_alternative<CommandError>(*recorded.answer)) << payload;
  }
}

TEST_F(RouterTest, ArgumentErrorsNameTheCommandAndTheArgument) {
  bool ran = false;
  router.add("dialog.ask", [&](CommandRequest& request) {
    request.args.string("message");
    request.args.optionalString("title");
    ran = true;
    request.responder.resolve(true);
  });
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"cmd":"dialog.ask","args":{}})", "`message`"},
      {R"({"cmd":"dialog.ask","args":{"message":5}})", "`message`"},
      {R"({"cmd":"dialog.ask","args":{"message":"m","title":[]}})", "`title`"},
      {R"({"cmd":"dialog.ask","args":"text"})", "object"},
  };
  for (const auto& [payload, argument] : cases) {
    const auto error = call(payload).error();
    EXPECT_NE(error.find("`dialog.ask`"), std::string::npos) << error;
    EXPECT_NE(error.find(argument), std::string::npos) << error;
  }
  EXPECT_FALSE(ran);
  // Absent args and null optionals are fine.
  EXPECT_EQ(call(R"({"cmd":"dialog.ask","args":{"message":"m","title":null}})").result(), true);
}

TEST_F(RouterTest, AHandlerFailureRejectsWithItsText) {
  router.add("app.restart", [](CommandRequest&) { throw std::runtime_error("cannot start"); });
  EXPECT_EQ(call(R"({"cmd":"app.restart"})").error(), "cannot start");
}

TEST_F(RouterTest, AnswersExactlyOnceAndNeverLeavesACallHanging) {
  router.add("window.minimize", [](CommandRequest& request) {
    request.responder.resolve(nullptr);
    request.responder.reject("late");
  });
  router.add("window.maximize", [](CommandRequest&) {});  // drops the call
  const auto twice = call(R"({"cmd":"window.minimize","args":{}})");
  EXPECT_EQ(twice.count, 1);
  EXPECT_EQ(twice.result(), nullptr);
  const auto dropped = call(R"({"cmd":"window.maximize","args":{}})");
  EXPECT_EQ(dropped.count, 1);
  EXPECT_FALSE(dropped.error().empty());
}

TEST_F(RouterTest, OverlappingCallsAnswerWheneverReady) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> workers;
  router.add("update.check", [&](CommandRequest& request) {
    workers.emplace_back([released, request = std::move(request)]() mutable {
      released.wait();
      request.responder.resolve("slow");
    });
  });
  router.add("window.toggleMaximize",
             [](CommandRequest& request) { request.responder.resolve("fast"); });

  std::promise<Answer> slowAnswer;
  router.dispatch(R"({"cmd":"update.check","args":{}})", main,
                  Responder([&](Answer a) { slowAnswer.set_value(std::move(a)); }));
  const auto fast = call(R"({"cmd":"window.toggleMaximize","args":{}})");
  EXPECT_EQ(fast.result(), "fast");
  release.set_value();
  EXPECT_EQ(std::get<JsonResult>(slowAnswer.get_future().get()), "slow");
  for (auto& worker : workers) worker.join();
}

TEST_F(RouterTest, ChannelMessagesReachTheCallingWindowInOrder) {
  router.add("update.downloadAndInstall", [](CommandRequest& request) {
    const auto channel = request.args.channel("onEvent");
    for (int i = 0; i < 3; ++i) channel.send({{"event", "Progress"}, {"n", i}});
    request.responder.resolve(nullptr);
  });
  call(R"({"cmd":"update.downloadAndInstall","args":{"rid":1,"onEvent":{"__channel":7}}})");
  ASSERT_EQ(sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].label, "main");
    EXPECT_EQ(sent[i].channel, 7u);
    EXPECT_EQ(sent[i].message["n"], i);
  }
  EXPECT_NE(call(R"({"cmd":"update.downloadAndInstall","args":{"onEvent":{"id":7}}})")
                .error()
                .find("`onEvent`"),
            std::string::npos);
}

TEST(HandleTable, KeepsTypedObjectsUnderFreshHandles) {
  HandleTable handles;
  const auto first = handles.add(std::make_shared<std::string>("update"));
  const auto second = handles.add(std::make_shared<int>(7));
  EXPECT_NE(first, second);
  EXPECT_EQ(*handles.get<std::string>(first), "update");
  EXPECT_EQ(*handles.get<int>(second), 7);
  EXPECT_EQ(handles.get<int>(first), nullptr);  // wrong type
  EXPECT_EQ(handles.get<int>(999), nullptr);    // unknown
}

TEST(ScriptLiteral, TextsStayInert) {
  const json value = {{"text", "\"); alert(1); (\"</script>\u2028\u2029"}, {"n", 1}};
  const std::string literal = javascriptLiteral(value);
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_EQ(json::parse(literal), value);
  EXPECT_EQ(json::parse(javascriptLiteral("\xFF")), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillet::bridge
