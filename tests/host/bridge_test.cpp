/*
 * Drives the command router with JSON calls and records the answers, then checks the handle table
 * and the JavaScript literal writer. The fixture's router uses the host's permission set and a
 * sender that appends channel messages to a list. A test registers a handler, dispatches a call
 * through the helper and inspects the recorded answer. The helper suits handlers that answer
 * before dispatch returns; the overlap test, whose handler answers from a thread, brings its own
 * responder.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/call_text.hpp"
#include "bridge/command_router.hpp"
#include "bridge/handle_table.hpp"
#include "bridge/script_literal.hpp"
#include "config/host_config.hpp"

namespace quillet::bridge {
namespace {

using nlohmann::json;

// Collects the answer a call received.
struct Recorded {
  // Empty until an answer arrives; the accessors below dereference it and so need an answered
  // call.
  std::optional<Answer> answer;
  int count = 0;
  Responder responder() {
    // The callback holds a pointer to this object, which must stay alive and in place until the
    // call is answered. Counting instead of just storing exposes a second answer.
    return Responder([this](Answer a) {
      answer = std::move(a);
      ++count;
    });
  }
  // std::get throws if the answer is of the other kind, so a resolved call cannot pass for a
  // rejected one.
  std::string error() const { return std::get<CommandError>(*answer).message; }
  json result() const { return std::get<JsonResult>(*answer); }
  // The result as JSON text, or the error text: readable in a failing expectation.
  std::string outcome() const {
    if (const auto* result = std::get_if<JsonResult>(&*answer)) return result->dump();
    return "error: " + error();
  }
};

struct SentMessage {
  std::string label;
  std::uint64_t channel;
  json message;
};

class RouterTest : public ::testing::Test {
 protected:
  // Declared before the router because the router's sender refers to it; destruction runs in
  // reverse, so the list outlives the router.
  std::vector<SentMessage> sent;
  CommandRouter router{config::hostPermissions(),
                       [this](const std::string& label, std::uint64_t id, const json& message) {
                         sent.push_back({label, id, message});
                       }};
  // The caller that passes the permission check. Changing either the label or the flag gets a call
  // refused, as a test below shows.
  const Caller main{"main", true};

  Recorded call(std::string_view payload, const Caller& caller) {
    Recorded recorded;
    // The responder points at the local `recorded`, so a handler that kept it beyond this call
    // would write to a dead object.
    router.dispatch(payload, caller, recorded.responder());
    return recorded;
  }
  Recorded call(std::string_view payload) { return call(payload, main); }
};

TEST_F(RouterTest, RefusesCommandsOutsideThePermissionSetWhateverIsRegistered) {
  bool ran = false;
  // Registration does not grant anything: this command has a handler, yet is refused with the same
  // wording as the unregistered dialog.message.
  router.add("window.unmaximize", [&](CommandRequest&) { ran = true; });
  EXPECT_EQ(call(R"({"cmd":"dialog.message","args":{}})").error(),
            "Command dialog.message not allowed by ACL");
  EXPECT_EQ(call(R"({"cmd":"window.unmaximize","args":{}})").error(),
            "Command window.unmaximize not allowed by ACL");
  EXPECT_FALSE(ran);
}

TEST_F(RouterTest, RefusesOtherOriginsAndOtherWindowsForEveryCommand) {
  router.add("window.close", [](CommandRequest& request) { request.responder.resolve(nullptr); });
  // Each caller differs from the accepted one in a single field, so each condition is tested
  // alone.
  for (const Caller& caller : {Caller{"main", false}, Caller{"other", true}}) {
    EXPECT_EQ(call(R"({"cmd":"window.close","args":{}})", caller).error(),
              "Command window.close not allowed by ACL");
  }
  // The same command succeeds for the main caller, which ties the refusals above to the caller and
  // not to the command.
  EXPECT_EQ(call(R"({"cmd":"window.close","args":{}})").result(), nullptr);
}

TEST_F(RouterTest, GrantedButUnregisteredIsNotFound) {
  // The different wording shows that this call passed the permission check and failed at the
  // handler lookup.
  EXPECT_EQ(call(R"({"cmd":"link.open","args":{"path":"https://ab"}})").error(),
            "Command link.open not found");
}

TEST_F(RouterTest, RejectsMalformedCallsWithoutRunningAnything) {
  // In order: empty text, invalid JSON, a call that is not an object, a missing command name and a
  // name that is not a string.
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
    // Set after both reads, so it stays false only if a failed read leaves the handler at once.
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
    // Only the quoted names are compared, leaving the rest of the wording free to change.
    EXPECT_NE(error.find("`dialog.ask`"), std::string::npos) << error;
    EXPECT_NE(error.find(argument), std::string::npos) << error;
  }
  EXPECT_FALSE(ran);
  // Absent args and null optionals are fine.
  EXPECT_EQ(call(R"({"cmd":"dialog.ask","args":{"message":"m","title":null}})").result(), true);
}

// `levels` nested arrays around 0, as text: "[[0]]" for two.
std::string nestedArrays(std::size_t levels) {
  return std::string(levels, '[') + "0" + std::string(levels, ']');
}

TEST_F(RouterTest, RefusesArgumentsNestedPastTheBoundNamingCommandAndArgument) {
  json received;
  router.add("dialog.ask", [&](CommandRequest& request) {
    received = request.args.raw("message");
    request.responder.resolve(true);
  });
  const auto ask = [](const std::string& message) {
    // `title` precedes the deep value, so a refusal naming `message` proves that the error reports
    // the argument at fault and not simply the first one.
    return R"({"cmd":"dialog.ask","args":{"title":"t","message":)" + message + "}}";
  };
  const std::string refusal =
      "invalid args `message` for command `dialog.ask`: nested deeper than " +
      std::to_string(kMaxArgumentDepth) + " levels";
  struct DepthCase {
    std::string label;
    std::string payload;
    std::optional<std::string> error;  // none: the command runs
  };
  // The bound is inclusive: exactly kMaxArgumentDepth arrays run, one more is refused. A million
  // levels would overflow the stack of a parser that recursed per level. When `args` is itself an
  // array there is no argument to name, so the message gives just the command. Depth in a member
  // outside `args` does not count against the call.
  const std::vector<DepthCase> cases{
      {"at the bound", ask(nestedArrays(kMaxArgumentDepth)), std::nullopt},
      {"one past it", ask(nestedArrays(kMaxArgumentDepth + 1)), refusal},
      {"a million levels", ask(nestedArrays(1'000'000)), refusal},
      {"args an array", R"({"cmd":"dialog.ask","args":[)" + nestedArrays(1'000'000) + "]}",
       "invalid args for command `dialog.ask`: nested deeper than " +
           std::to_string(kMaxArgumentDepth) + " levels"},
      {"a deep name", R"({"cmd":)" + nestedArrays(1'000'000) + "}",
       "invalid command call: expected {\"cmd\": name, \"args\": object}"},
      {"a deep unknown member beside the call",
       R"({"cmd":"dialog.ask","x":)" + nestedArrays(1'000'000) + R"(,"args":{"message":"m"}})",
       std::nullopt},
  };
  for (const auto& [label, payload, error] : cases) {
    // Cleared before each row so that a value left by an earlier one cannot hide whether the
    // handler ran.
    received = nullptr;
    const auto recorded = call(payload);
    ASSERT_EQ(recorded.count, 1) << label;
    if (error) {
      EXPECT_EQ(recorded.error(), *error) << label;
      EXPECT_TRUE(received.is_null()) << label;
    } else {
      EXPECT_EQ(recorded.outcome(), "true") << label;
    }
  }
  // An object argument deep past the bound, key order reversed, built without recursion.
  std::string objects;
  // Each pass opens one object under the key "a"; the same number of closing braces follows. Since
  // `args` precedes `cmd` here, the depth is met before the command's name is known.
  for (int level = 0; level < 1'000'000; ++level) objects += R"({"a":)";
  objects += "0" + std::string(1'000'000, '}');
  const auto deepObjects = call(R"({"args":{"message":)" + objects + R"(},"cmd":"dialog.ask"})");
  EXPECT_NE(deepObjects.error().find("`message`"), std::string::npos) << deepObjects.error();

  // The same bound holds for arguments that arrive already parsed.
  // (Built and handed over by moves only: a copy would recurse.)
  json deep = 0;
  for (std::size_t level = 0; level < 1'000'000; ++level) {
    json outer = json::array();
    // Wraps the value built so far in one more array, growing from the inside out.
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  json args = json::object();
  args["message"] = std::move(deep);
  Recorded parsed;
  // This overload takes the name and parsed arguments separately, and must refuse with the very
  // same text as the one taking a payload.
  router.dispatch("dialog.ask", args, main, parsed.responder());
  EXPECT_EQ(parsed.error(), refusal);
}

TEST_F(RouterTest, LoneSurrogatesInTextsReadAsTheReplacementCharacter) {
  json received;
  router.add("dialog.ask", [&](CommandRequest& request) {
    received = request.args.string("message");
    request.responder.resolve(true);
  });
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"(\ud800)", replacement},                      // a high surrogate alone
      {R"(a\udfffb)", "a" + replacement + "b"},        // a low surrogate alone
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},         // a pair stays one character
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},         // in capitals too
      {R"(\ude00\ud83d)", replacement + replacement},  // a pair in the wrong order
      {R"(\ud83d\ud83d\ude00)", replacement + "\xF0\x9F\x98\x80"},
      {R"(\ud83d\n)", replacement + "\n"},  // another escape after it
      {R"(\\ud800)", "\\ud800"},            // an escaped backslash, no escape
      {R"(\u0041\u00e9)", "A\xC3\xA9"},     // other escapes as they were
  };
  for (const auto& [escaped, expected] : cases) {
    const auto recorded = call(R"({"cmd":"dialog.ask","args":{"message":")" + escaped + R"("}})");
    ASSERT_EQ(recorded.count, 1) << escaped;
    EXPECT_EQ(recorded.outcome(), "true") << escaped;
    EXPECT_EQ(received, expected) << escaped;
  }
  // A surrogate's escape in a key, and outside any string, changes nothing else.
  EXPECT_EQ(call(R"({"cmd":"dialog.ask","args":{"message":"m","\udc00":1}})").outcome(), "true");
  // Outside a string the escape is plain invalid JSON, and replacing surrogates must not turn it
  // into a valid call.
  EXPECT_FALSE(std::holds_alternative<JsonResult>(*call(R"({"cmd":"dialog.ask"} \ud800)").answer));
}

TEST_F(RouterTest, AHandlerFailureRejectsWithItsText) {
  // The exception must not escape dispatch; its what() text becomes the rejection. The call also
  // omits `args`, which is allowed.
  router.add("app.restart", [](CommandRequest&) { throw std::runtime_error("cannot start"); });
  EXPECT_EQ(call(R"({"cmd":"app.restart"})").error(), "cannot start");
}

TEST_F(RouterTest, AnswersExactlyOnceAndNeverLeavesACallHanging) {
  router.add("window.minimize", [](CommandRequest& request) {
    request.responder.resolve(nullptr);
    // The first answer wins, so this rejection is dropped and the count stays at one.
    request.responder.reject("late");
  });
  router.add("window.maximize", [](CommandRequest&) {});  // drops the call
  const auto twice = call(R"({"cmd":"window.minimize","args":{}})");
  EXPECT_EQ(twice.count, 1);
  EXPECT_EQ(twice.result(), nullptr);
  const auto dropped = call(R"({"cmd":"window.maximize","args":{}})");
  EXPECT_EQ(dropped.count, 1);
  // A handler that returns without answering still ends in a rejection; its wording is left open
  // here.
  EXPECT_FALSE(dropped.error().empty());
}

TEST_F(RouterTest, OverlappingCallsAnswerWheneverReady) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> workers;
  router.add("update.check", [&](CommandRequest& request) {
    // Moving the request into the thread keeps its responder alive after the handler returns, so
    // the call stays open. The lambda is mutable because a captured request would otherwise be
    // const.
    workers.emplace_back([released, request = std::move(request)]() mutable {
      released.wait();
      request.responder.resolve("slow");
    });
  });
  router.add("window.toggleMaximize",
             [](CommandRequest& request) { request.responder.resolve("fast"); });

  // The answer comes from the worker thread; the promise hands it over with the synchronisation
  // that Recorded lacks.
  std::promise<Answer> slowAnswer;
  router.dispatch(R"({"cmd":"update.check","args":{}})", main,
                  Responder([&](Answer a) { slowAnswer.set_value(std::move(a)); }));
  const auto fast = call(R"({"cmd":"window.toggleMaximize","args":{}})");
  // Checked before the release, so the slow call is certainly still waiting when the fast one is
  // answered.
  EXPECT_EQ(fast.result(), "fast");
  release.set_value();
  EXPECT_EQ(std::get<JsonResult>(slowAnswer.get_future().get()), "slow");
  // Destroying a thread that is still joinable would terminate the program.
  for (auto& worker : workers) worker.join();
}

TEST_F(RouterTest, ChannelMessagesReachTheCallingWindowInOrder) {
  router.add("update.downloadAndInstall", [](CommandRequest& request) {
    // {"__channel":7} is read as channel 7. The handler never names a window; the label comes from
    // the caller.
    const auto channel = request.args.channel("onEvent");
    for (int i = 0; i < 3; ++i) channel.send({{"event", "Progress"}, {"n", i}});
    request.responder.resolve(nullptr);
  });
  call(R"({"cmd":"update.downloadAndInstall","args":{"rid":1,"onEvent":{"__channel":7}}})");
  // An ASSERT, because the loop below would index past the end of a shorter list.
  ASSERT_EQ(sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].label, "main");
    EXPECT_EQ(sent[i].channel, 7u);
    EXPECT_EQ(sent[i].message["n"], i);
  }
  // An object without the `__channel` member is no channel, even if it carries a number, and the
  // error names the argument.
  EXPECT_NE(call(R"({"cmd":"update.downloadAndInstall","args":{"onEvent":{"id":7}}})")
                .error()
                .find("`onEvent`"),
            std::string::npos);
}

// A wrong type and an unknown handle both give null, so a caller needs one check for both.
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
  // Combines what could break out of a script: a quote ending the string, a closing script tag,
  // and the separators U+2028 and U+2029, which JSON allows raw but older JavaScript treats as
  // line ends within a string.
  const json value = {{"text", "\"); alert(1); (\"</script>\u2028\u2029"}, {"n", 1}};
  const std::string literal = javascriptLiteral(value);
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos);
  // Reading the literal back gives the same value, so the escaping changes the spelling and not
  // the content.
  EXPECT_EQ(json::parse(literal), value);
  // Invalid UTF-8 is replaced; the JSON library's default dump would throw on it.
  EXPECT_EQ(json::parse(javascriptLiteral("\xFF")), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillet::bridge
