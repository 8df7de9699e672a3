/*
 * Reaches the store by two routes over one StoreWorker: named commands through the router, and
 * URLs through answerStoreRequest. Command answers come back as futures, so a test can queue many
 * calls before it waits for one; URL answers are waited for inside a helper. The tests check
 * order, refusals and error texts on the command route, then hold the URL answers against what
 * store.load gives for the same data.
 */
#include "store/store_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "config/host_config.hpp"
#include "scratch_dir.hpp"
#include "store/load_route.hpp"

namespace quillet::store {
namespace {

using testing::ScratchDir;

constexpr std::string_view kOrigin = "quillet://localhost";

// The program's router and permission set over a store in a scratch folder.
struct StoreHarness {
  // The order of these members matters: the file name and the worker are built from the folder,
  // and destruction runs backwards, so the worker is gone before the folder object is.
  ScratchDir dir;
  std::filesystem::path file = dir.database();
  StoreWorker worker{file, {}};
  // The second argument takes whatever it is called with and ignores it.
  bridge::CommandRouter router{config::hostPermissions(), [](auto&&...) {}};

  StoreHarness() { registerStoreService(router, worker); }

  // Returns without waiting. The promise is shared because the answer may come after this function
  // has returned; the responder's copy keeps it alive. It can be answered once only, as a second
  // set_value would throw.
  std::future<bridge::Answer> send(const std::string& name, const nlohmann::json& args,
                                   bridge::Caller caller = {"main", true}) {
    auto promise = std::make_shared<std::promise<bridge::Answer>>();
    auto answer = promise->get_future();
    router.dispatch(name, args, caller,
                    bridge::Responder([promise](bridge::Answer a) { promise->set_value(a); }));
    return answer;
  }
  // Waits with no time limit, so calls made one after another never overlap.
  bridge::Answer call(const std::string& name, const nlohmann::json& args,
                      bridge::Caller caller = {"main", true}) {
    return send(name, args, std::move(caller)).get();
  }
};

// The placeholder makes a comparison fail readably when a call succeeds that should have been
// refused.
std::string errorOf(const bridge::Answer& answer) {
  const auto* error = std::get_if<bridge::CommandError>(&answer);
  return error ? error->message : "<no error>";
}

// An error becomes a JSON string, which equals neither null nor an object, so the failed
// comparison prints the store's message.
nlohmann::json resultOf(const bridge::Answer& answer) {
  const auto* result = std::get_if<bridge::JsonResult>(&answer);
  return result ? nlohmann::json(*result) : nlohmann::json("<an error: " + errorOf(answer) + ">");
}

TEST(StoreService, CommandsRunInTheOrderTheyArrive) {
  StoreHarness store;
  std::vector<std::future<bridge::Answer>> pending;
  for (int i = 0; i < 100; ++i) {
    pending.push_back(store.send("store.set", {{"key", "n"}, {"value", std::to_string(i)}}));
    // Start i is the end of the list only if the i splices before it have already run, so a
    // swapped pair would disturb the result.
    pending.push_back(store.send(
        "store.splice",
        {{"key", "messages"}, {"start", i}, {"deleteCount", 0}, {"entries", {std::to_string(i)}}}));
  }
  // Sent while the 200 writes may still be queued; it can see them all only by running after them.
  const nlohmann::json loaded = resultOf(store.call("store.load", nlohmann::json::object()));
  // A write that succeeds answers null.
  for (auto& answer : pending) EXPECT_EQ(resultOf(answer.get()), nullptr);
  std::string expected = "[";
  // Builds the text [0,1,...,99], with no comma before the first number. Load hands back values as
  // text, which is why n is compared with the string "99".
  for (int i = 0; i < 100; ++i) expected += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ(loaded, (nlohmann::json{{"n", "99"}, {"messages", expected + "]"}}));

  EXPECT_EQ(resultOf(store.call("store.set", {{"key", "n"}, {"value", nullptr}})), nullptr);
  // Indexing gives null for a missing key as well, so this holds whether the key is gone or
  // present with null.
  EXPECT_EQ(resultOf(store.call("store.load", nlohmann::json::object()))["n"], nullptr);
}

TEST(StoreService, RefusesCallsFromElsewhereAndBadArgumentsBeforeWriting) {
  StoreHarness store;
  for (const char* command : {"store.load", "store.set", "store.splice"}) {
    // No usable arguments are given, yet the answer is about the ACL, so permission is decided
    // before the arguments are looked at. Both parts of the caller count: the right name with
    // false is refused, and so is another name with true.
    EXPECT_EQ(errorOf(store.call(command, {}, {"main", false})),
              std::string("Command ") + command + " not allowed by ACL");
    EXPECT_EQ(errorOf(store.call(command, {}, {"other", true})),
              std::string("Command ") + command + " not allowed by ACL");
  }
  const struct {
    const char* command;
    nlohmann::json args;
    const char* named;
  } refused[] = {
      {"store.load", {{"rows", "all"}}, "`rows`"},
      {"store.set", {{"value", "1"}}, "`key`"},
      {"store.set", {{"key", "a"}, {"value", 1}}, "`value`"},
      {"store.splice",
       {{"key", "stats"}, {"start", 0}, {"deleteCount", 0}, {"entries", {"1"}}},
       "`key`"},
      {"store.splice",
       {{"key", "messages"}, {"start", "0"}, {"deleteCount", 0}, {"entries", {}}},
       "`start`"},
      {"store.splice",
       {{"key", "messages"}, {"start", 0}, {"entries", nlohmann::json::array()}},
       "`deleteCount`"},
      {"store.splice",
       {{"key", "messages"}, {"start", 0}, {"deleteCount", 0}, {"entries", {1}}},
       "`entries`"},
  };
  // An error must name both the command and the argument at fault, in backquotes.
  for (const auto& row : refused) {
    const std::string error = errorOf(store.call(row.command, row.args));
    EXPECT_NE(error.find(row.command), std::string::npos) << error;
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
  }
  // The calls above were waited for, so an empty object proves that none of them wrote anything.
  EXPECT_EQ(resultOf(store.call("store.load", nlohmann::json::object())), nlohmann::json::object());

  const std::string token =
      errorOf(store.call("store.set", {{"key", "_token"}, {"value", "\"sk-secret\""}}));
  EXPECT_TRUE(token.starts_with("store.set: ")) << token;
  // The error may name the command but must not repeat the value it was given.
  EXPECT_EQ(token.find("sk-secret"), std::string::npos);
  // Here the list was stored as one text by store.set, and a splice that would replace only its
  // second entry is answered with an error.
  store.call("store.set", {{"key", "messages"}, {"value", "[1,2]"}});
  EXPECT_TRUE(
      errorOf(
          store.call("store.splice",
                     {{"key", "messages"}, {"start", 1}, {"deleteCount", 1}, {"entries", {"3"}}}))
          .starts_with("store.splice: "));
}

// What the reserved path answers for `url`, waited for; none when it does not take the URL.
// The answer must come from the store's own thread, never the caller's.
std::optional<assets::AssetResponse> served(StoreWorker& worker, std::string_view url) {
  // The callback refers to this local promise, so once the URL is taken the function must wait for
  // the answer before it returns.
  std::promise<assets::AssetResponse> answered;
  std::future<assets::AssetResponse> answer = answered.get_future();
  const std::thread::id caller = std::this_thread::get_id();
  const bool taken =
      answerStoreRequest(worker, url, kOrigin, [&answered, caller](assets::AssetResponse response) {
        EXPECT_NE(std::this_thread::get_id(), caller);
        answered.set_value(std::move(response));
      });
  // A URL that is not taken gets no answer, so waiting here would never end.
  if (!taken) return std::nullopt;
  return answer.get();
}

TEST(StoreService, TheReservedPathAnswersWhatLoadAnswers) {
  StoreHarness store;
  // The quotes and backslashes in this value must survive being wrapped in JSON a second time.
  store.call("store.set", {{"key", "system_prompt"}, {"value", "\"Be \\\"brief\\\"\""}});
  store.call("store.splice",
             {{"key", "messages"}, {"start", 0}, {"deleteCount", 0}, {"entries", {"{}", "[]"}}});
  const nlohmann::json loaded = resultOf(store.call("store.load", nlohmann::json::object()));

  for (const char* url :
       {"quillet://localhost/__store__/load", "quillet://localhost/__store__/load?t=1#x"}) {
    const auto answer = served(store.worker, url);
    ASSERT_TRUE(answer) << url;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->contentType, "application/json");
    EXPECT_EQ(answer->accessControlAllowOrigin, kOrigin);
    // Compared after parsing, so key order and spacing in the body do not matter.
    EXPECT_EQ(nlohmann::json::parse(answer->body), loaded);
  }
  // Near misses: an ordinary page, a longer last part, another scheme, and the reserved folder
  // without a command.
  for (const char* url : {"quillet://localhost/index.html", "quillet://localhost/__store__/loads",
                          "other://localhost/__store__/load", "quillet://localhost/__store__"}) {
    EXPECT_FALSE(served(store.worker, url)) << url;
  }
}

// The split answer read back as the document reads it: the first line's object, with the
// rest (when there is a rest) as the value text of `messages`.
nlohmann::json splitValues(const assets::AssetResponse& answer) {
  const std::string body(answer.body.begin(), answer.body.end());
  // Only the first line break separates. JSON writes a line break inside a string as an escape, so
  // none can occur in the first line, while later ones belong to the messages.
  const std::size_t lineEnd = body.find('\n');
  nlohmann::json values = nlohmann::json::parse(body.substr(0, lineEnd));
  // Without a line break there are no messages, and the key stays absent rather than becoming an
  // empty text.
  if (lineEnd != std::string::npos) values["messages"] = body.substr(lineEnd + 1);
  return values;
}

TEST(StoreService, TheSplitPathAnswersWhatLoadAnswersWithNoRowReachingTheValues) {
  StoreHarness store;
  // A failed ASSERT in here leaves only the lambda, so the test goes on; `form` tells which state
  // of the store failed.
  const auto loadedAlike = [&store](const char* form) {
    const auto answer = served(store.worker, "quillet://localhost/__store__/load-split?t=1");
    ASSERT_TRUE(answer) << form;
    EXPECT_EQ(answer->status, 200) << form;
    EXPECT_EQ(answer->accessControlAllowOrigin, kOrigin) << form;
    EXPECT_EQ(splitValues(*answer), resultOf(store.call("store.load", nlohmann::json::object())))
        << form;
  };
  // Load has no messages key here, so even a lone line break at the end of the body would fail: it
  // would read back as messages with an empty text.
  loadedAlike("nothing stored");
  // Both values hold a raw line break. The one in system_prompt has to be escaped, or the first
  // line would end too early.
  store.call("store.set", {{"key", "system_prompt"}, {"value", "\"Be \\\"brief\\\"\nand kind\""}});
  store.call("store.set", {{"key", "messages"}, {"value", "[\"kept\",\n\"as text\"]"}});
  loadedAlike("messages kept as one text");
  // Rows are sent as stored, unchecked: one that tries to close the list and name another key
  // still lands inside the conversation's text.
  store.call("store.splice", {{"key", "messages"},
                              {"start", 0},
                              {"deleteCount", 2},
                              {"entries", {"{\"a\":\"line\\nbreak\"}", "1]\n{\"stats\":\"x\"}"}}});
  store.call("store.set", {{"key", "stats"}, {"value", "{\"token\":1}"}});
  loadedAlike("messages kept as rows");
  const auto answer = served(store.worker, "quillet://localhost/__store__/load-split");
  // The second row carries a line with a false "stats" of "x"; the stored value must be the one
  // that is read.
  EXPECT_EQ(splitValues(*answer)["stats"], "{\"token\":1}");
}

TEST(StoreService, RowsComeOneTextEachWhenAskedForSoThatADamagedRowCostsOnlyItself) {
  StoreHarness store;
  store.call("store.set", {{"key", "model"}, {"value", "\"gpt-4\""}});
  // The middle row is cut off inside a string. Rows therefore come back as a list of texts, which
  // parses even though that row does not.
  const std::vector<std::string> rows{R"({"a":1})", R"({"b":"not closed)", "[\"x\"]"};
  store.call("store.splice",
             {{"key", "messages"}, {"start", 0}, {"deleteCount", 0}, {"entries", rows}});
  const nlohmann::json expected = {{"model", "\"gpt-4\""}, {"messages", rows}};

  EXPECT_EQ(resultOf(store.call("store.load", {{"rows", "each"}})), expected);
  for (const char* url : {"quillet://localhost/__store__/load-split?rows=each",
                          "quillet://localhost/__store__/load-split?t=1&rows=each#x"}) {
    const auto answer = served(store.worker, url);
    ASSERT_TRUE(answer) << url;
    const std::string body(answer->body.begin(), answer->body.end());
    const std::size_t lineEnd = body.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << body;
    nlohmann::json values = nlohmann::json::parse(body.substr(0, lineEnd));
    // In this form the part after the line break is itself a JSON list of strings and is parsed,
    // where splitValues would keep it as plain text.
    values["messages"] = nlohmann::json::parse(body.substr(lineEnd + 1));
    EXPECT_EQ(values, expected) << url;
  }
  // Another parameter, or none, keeps the joined form.
  const auto joined = served(store.worker, "quillet://localhost/__store__/load-split?rows=eachx");
  ASSERT_TRUE(joined);
  // Compared as text, because the damaged row makes the joined list impossible to parse.
  EXPECT_EQ(splitValues(*joined)["messages"], "[" + rows[0] + "," + rows[1] + "," + rows[2] + "]");
}

TEST(StoreService, TheReservedPathReportsAStoreThatCannotOpen) {
  ScratchDir dir;
  // A file stands where the data folder should be.
  std::filesystem::create_directories(dir.path());
  std::ofstream(dir.path() / "data") << "x";
  StoreWorker worker(dir.database(), {});
  // Building the worker on an unusable path does not fail; the error comes with the answer to the
  // request, under the name store.load although a URL was asked for.
  const auto answer = served(worker, "quillet://localhost/__store__/load");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  const std::string body(answer->body.begin(), answer->body.end());
  EXPECT_TRUE(body.starts_with("store.load: cannot create the folder")) << body;
}

}  // namespace
}  // namespace quillet::store
