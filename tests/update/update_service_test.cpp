/*
 * Drives the update commands through a real command router against a local HTTPS server, with an
 * installation in a temporary folder. The fixture signs a 2.0.0 package and registers the service
 * as running 1.1.3; each test then chooses what the manifest claims and which signature it
 * carries. A check answers with a rid, which the install call must pass back, while progress
 * arrives separately as channel messages. Refusal tests compare snapshots of the install folder to
 * show that nothing in it changed.
 */
#include "update/update_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <set>

#include "support/archive_builder.hpp"
#include "support/local_update_server.hpp"
#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "update/install_location.hpp"

namespace quillet::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::buildArchive;
using testing::file;
using testing::folder;
using testing::LocalUpdateServer;
using testing::MinisignKey;
using testing::readFileBytes;
using testing::TempDir;

constexpr std::uint64_t kEventChannel = 5;

// Grants both commands to "main", the same caller name that call() dispatches under.
bridge::PermissionSet updatePermissions() {
  return bridge::PermissionSet{{{"update.check", "main"}, {"update.downloadAndInstall", "main"}}};
}

class UpdateServiceTest : public ::testing::Test {
 protected:
  // Builds the old installation, the signed package and the settings before registering the
  // service. No routes are set here, so a test that needs the server to answer calls serveManifest
  // first.
  UpdateServiceTest()
      : key(server.scratch()),
        router(updatePermissions(),
               [this](const std::string&, std::uint64_t channel, const json& message) {
                 std::lock_guard lock(mutex);
                 if (channel == kEventChannel) events.push_back(message);
               }) {
    fs::create_directory(installDir);
    std::ofstream(installDir / std::string(kInstallMarkerName)) << "";
    std::ofstream(installDir / "quillet") << "version 1.1.3";

    const std::string package =
        buildArchive({folder("quillet/"), file("quillet/quillet", "version 2.0.0", 0755),
                      file("quillet/" + std::string(kInstallMarkerName), "")});
    std::ofstream(server.scratch() / "package.tar.gz", std::ios::binary) << package;
    // The comment must name the version, because the default one in MinisignKey::sign names none
    // and the install would be refused.
    signature = key.sign(server.scratch() / "package.tar.gz", false, "version:2.0.0");

    UpdaterSettings settings;
    settings.endpoints = {server.url("/downloads/latest.json")};
    settings.pubkey = key.publicKeySetting();
    // The server's certificate comes from an authority made for this server alone, so the client
    // is given that CA file.
    UpdateServiceContext context{*parseSemanticVersion("1.1.3"), installDir / "quillet",
                                 server.caFile().string()};
    registerUpdateService(router, handles, settings, context);
  }

  // The version goes only into the manifest; the package and signature stay as passed. Tests can
  // therefore make the manifest claim something the signature does not.
  void serveManifest(const std::string& version, const std::string& packageSignature,
                     const std::string& packageFile = "package.tar.gz") {
    const json manifest = {
        {"version", version},
        {"pub_date", "2024-03-01T21:30:15.250+02:00"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server.url("/quillet.tar.gz")}, {"signature", packageSignature}}}}}};
    server.setRoutes(
        {{"/downloads/latest.json", {{"body", manifest.dump()}}},
         {"/quillet.tar.gz", {{"bodyFile", (server.scratch() / packageFile).string()}}}});
  }

  // Sends one call as the main window's document and waits for its answer.
  bridge::Answer call(const std::string& name, const json& args) {
    // The responder shares ownership of the promise, so it stays alive until set_value has
    // returned, even if get() wakes this thread first and the function ends. A command that never
    // answers blocks the test at get().
    auto answer = std::make_shared<std::promise<bridge::Answer>>();
    auto future = answer->get_future();
    router.dispatch(name, args, bridge::Caller{"main", true},
                    bridge::Responder(
                        [answer](bridge::Answer result) { answer->set_value(std::move(result)); }));
    return future.get();
  }

  // Gives text for either outcome, so a call that unexpectedly succeeds shows its result in the
  // failure message, for example "(resolved: null)".
  static std::string errorOf(const bridge::Answer& answer) {
    const auto* error = std::get_if<bridge::CommandError>(&answer);
    return error ? error->message
                 : "(resolved: " + std::get<bridge::JsonResult>(answer).dump() + ")";
  }

  // Declaration order matters: the key is created in the server's scratch folder, so the server
  // comes first. Destruction runs in reverse, so the router goes before the mutex, events and
  // handles it works with.
  LocalUpdateServer server;
  TempDir parent;
  fs::path installDir = parent / "quillet";
  MinisignKey key;
  std::string signature;
  std::mutex mutex;
  std::vector<json> events;
  bridge::HandleTable handles;
  bridge::CommandRouter router;
};

TEST_F(UpdateServiceTest, ChecksDownloadsVerifiesAndInstalls) {
  // The leading "v" is dropped: the check reports 2.0.0, and the signed version:2.0.0 still
  // matches the offer.
  serveManifest("v2.0.0", signature);
  const auto checked = call("update.check", json::object());
  ASSERT_TRUE(std::holds_alternative<bridge::JsonResult>(checked)) << errorOf(checked);
  const json result = std::get<bridge::JsonResult>(checked);
  EXPECT_EQ(result.at("available"), true);
  EXPECT_EQ(result.at("currentVersion"), "1.1.3");
  EXPECT_EQ(result.at("version"), "2.0.0");
  // The manifest's 21:30:15.250+02:00 keeps its local time and offset rather than moving to UTC;
  // the fraction loses its trailing zero and the offset gains seconds.
  EXPECT_EQ(result.at("date"), "2024-03-01 21:30:15.25 +02:00:00");
  EXPECT_EQ(result.at("body"), nullptr);

  const auto installed =
      call("update.downloadAndInstall",
           {{"rid", result.at("rid")}, {"onEvent", {{"__channel", kEventChannel}}}});
  ASSERT_TRUE(std::holds_alternative<bridge::JsonResult>(installed)) << errorOf(installed);
  EXPECT_EQ(std::get<bridge::JsonResult>(installed), nullptr);
  EXPECT_EQ(readFileBytes(installDir / "quillet"), "version 2.0.0");
  std::lock_guard lock(mutex);
  // One Started, one Finished and at least one message between them; how many come between is left
  // open.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().at("event"), "Started");
  EXPECT_EQ(events.back().at("event"), "Finished");
}

// launch::async gives each check its own thread, so the calls can overlap. A set drops duplicates,
// so four entries mean no two checks shared a rid.
TEST_F(UpdateServiceTest, ChecksRunningAtOnceGetHandlesOfTheirOwn) {
  serveManifest("2.0.0", signature);
  std::vector<std::future<bridge::Answer>> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(
        std::async(std::launch::async, [this] { return call("update.check", json::object()); }));
  }
  std::set<int> rids;
  for (auto& answer : answers) {
    const auto result = answer.get();
    ASSERT_TRUE(std::holds_alternative<bridge::JsonResult>(result)) << errorOf(result);
    rids.insert(std::get<bridge::JsonResult>(result).at("rid").get<int>());
  }
  EXPECT_EQ(rids.size(), 4u);
}

// An equal version is not an update. The answer is compared as text because member order matters
// here; a plain nlohmann::json would sort the keys and put "available" first.
TEST_F(UpdateServiceTest, NoUpdateAnswersWithEmptyFields) {
  serveManifest("1.1.3", signature);
  const auto checked = call("update.check", json::object());
  ASSERT_TRUE(std::holds_alternative<bridge::JsonResult>(checked)) << errorOf(checked);
  // Members in this order, as the document receives them.
  EXPECT_EQ(std::get<bridge::JsonResult>(checked).dump(),
            R"({"rid":null,"available":false,"currentVersion":"","version":"",)"
            R"("date":null,"body":null})");
}

// The check still hands out a rid, as the signature is only judged during the install. The
// stranger's comment names no version either, so the key id error shows that the key is tested
// before the version.
TEST_F(UpdateServiceTest, ABadSignatureLeavesTheInstallationAlone) {
  const MinisignKey stranger(server.scratch(), "stranger");
  serveManifest("2.0.0", stranger.sign(server.scratch() / "package.tar.gz"));
  const auto before = testing::snapshotTree(installDir);
  const json result = std::get<bridge::JsonResult>(call("update.check", json::object()));
  const auto installed =
      call("update.downloadAndInstall",
           {{"rid", result.at("rid")}, {"onEvent", {{"__channel", kEventChannel}}}});
  EXPECT_EQ(errorOf(installed), "UnexpectedKeyId");
  EXPECT_EQ(testing::snapshotTree(installDir), before);
}

TEST_F(UpdateServiceTest, ASignedOlderPackageUnderANewerManifestIsRefused) {
  std::ofstream(server.scratch() / "old.tar.gz", std::ios::binary)
      << buildArchive({folder("quillet/"), file("quillet/quillet", "version 1.0.0", 0755),
                       file("quillet/" + std::string(kInstallMarkerName), "")});
  const std::string oldSignature =
      key.sign(server.scratch() / "old.tar.gz", false, "file:old.tar.gz version:1.0.0");
  const std::pair<std::string, std::string> cases[] = {
      {oldSignature, "the update package is signed as version 1.0.0, not as the offered 9.9.9"},
      // The same key's signature without a version could be of any release.
      {key.sign(server.scratch() / "old.tar.gz"),
       "the update package's signature names no version"},
  };
  // Taken once before the loop, so each refusal is measured against the untouched installation.
  const auto before = testing::snapshotTree(installDir);
  for (const auto& [packageSignature, expected] : cases) {
    serveManifest("9.9.9", packageSignature, "old.tar.gz");
    const json result = std::get<bridge::JsonResult>(call("update.check", json::object()));
    // The check repeats the manifest's claim; only the install compares it with the signed
    // comment.
    ASSERT_EQ(result.at("version"), "9.9.9");
    const auto installed =
        call("update.downloadAndInstall",
             {{"rid", result.at("rid")}, {"onEvent", {{"__channel", kEventChannel}}}});
    EXPECT_EQ(errorOf(installed), expected);
    EXPECT_EQ(testing::snapshotTree(installDir), before);
  }
}

// No routes are set, and the final assertion shows that each of these calls fails before a request
// reaches the server.
TEST_F(UpdateServiceTest, RefusesUnknownHandlesAndMalformedArguments) {
  const json channel = {{"__channel", kEventChannel}};
  EXPECT_EQ(errorOf(call("update.downloadAndInstall", {{"rid", 99}, {"onEvent", channel}})),
            "The resource id 99 is invalid.");
  // 5000000000 does not fit in 32 bits; cut down, it would become 705032704. The message must
  // quote the full number, so the id may not be narrowed before it is looked up.
  EXPECT_EQ(
      errorOf(call("update.downloadAndInstall", {{"rid", 5000000000ULL}, {"onEvent", channel}})),
      "The resource id 5000000000 is invalid.");
  EXPECT_EQ(errorOf(call("update.check", {{"headers", {{"Bad Name", "x"}}}})),
            "invalid HTTP header name `Bad Name`");
  EXPECT_EQ(errorOf(call("update.check", {{"headers", {{"X-Ok", "line\r\nbreak"}}}})),
            "failed to parse header value for `X-Ok`");
  EXPECT_EQ(errorOf(call("update.check", {{"proxy", "not a url"}})).rfind("invalid URL", 0), 0u);
  EXPECT_TRUE(server.requests().empty());
}

// Headers come here as a list of pairs, while the test above passes an object. The first logged
// request is the manifest fetch, and its header is looked up in lower case. The target equals the
// platform key that serveManifest writes.
TEST_F(UpdateServiceTest, PassesHeadersTimeoutAndTargetThrough) {
  serveManifest("2.0.0", signature);
  const auto checked =
      call("update.check", {{"headers", json::array({json::array({"X-Channel", "beta"})})},
                            {"timeout", 30},
                            {"target", "linux-x86_64"}});
  ASSERT_TRUE(std::holds_alternative<bridge::JsonResult>(checked)) << errorOf(checked);
  EXPECT_EQ(server.requests().at(0).at("headers").at("x-channel"), "beta");
  EXPECT_EQ(std::get<bridge::JsonResult>(checked).at("available"), true);
}

}  // namespace
}  // namespace quillet::update
