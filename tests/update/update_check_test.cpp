/*
 * Runs checkForUpdate against a real HTTPS server on 127.0.0.1. A test sets the server's routes,
 * builds a CheckRequest from paths with the fixture's helper, then examines the result and often
 * the URLs the server was asked for. The result has two layers: the outer one is false with an
 * error text on failure, the inner one is empty when there is no update. The request log spans a
 * whole test, so expected paths add up over several checks.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/local_update_server.hpp"
#include "support/temp_dir.hpp"
#include "update/install_location.hpp"

namespace quillet::update {
namespace {

using nlohmann::json;
using testing::LocalUpdateServer;
using testing::TempDir;

// A manifest with a single platform entry, which tests alter to get their variants. Its package
// URL is not on the test server, so a check has to succeed without fetching the package.
json manifest(const std::string& version) {
  return {{"version", version},
          {"notes", "Release notes"},
          {"pub_date", "2024-03-01T09:05:00Z"},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://127.0.0.1/package.tar.gz"}, {"signature", "sig-linux"}}}}}};
}

// The body is dumped to text first, so the route holds it as a string and not as nested JSON.
json jsonRoute(const json& body, int status = 200) {
  return {{"status", status},
          {"body", body.dump()},
          {"headers", {{"content-type", "application/json"}}}};
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The marker makes this folder count as an install directory; without it a check fails before it
  // sends a request. An empty file is enough.
  UpdateCheckTest() {
    std::filesystem::create_directory(install / "quillet");
    std::ofstream(install / "quillet" / std::string(kInstallMarkerName)) << "";
  }

  CheckRequest request(const std::vector<std::string>& paths) const {
    CheckRequest check;
    for (const auto& path : paths) check.settings.endpoints.push_back(server.url(path));
    check.currentVersion = *parseSemanticVersion("1.1.3");
    // No file exists at this path: the tests set up only its parent folder and the marker.
    check.executable = install / "quillet" / "quillet";
    check.options.caBundle = server.caFile().string();
    return check;
  }

  // Gives the URLs as the server logged them, path and query, in order of arrival.
  std::vector<std::string> askedPaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : server.requests()) paths.push_back(entry.at("url"));
    return paths;
  }

  LocalUpdateServer server;
  TempDir install;
};

TEST_F(UpdateCheckTest, NoContentEndsTheCheckBeforeLaterEndpoints) {
  server.setRoutes({{"/empty", {{"status", 204}}}, {"/good", jsonRoute(manifest("2.0.0"))}});
  const auto result = checkForUpdate(request({"/empty", "/good"}));
  ASSERT_TRUE(result) << result.error();
  // A 204 is a successful "no update": the outer result holds and the inner one is empty. The
  // 2.0.0 waiting at /good is not asked for.
  EXPECT_FALSE(*result);
  EXPECT_EQ(askedPaths(), std::vector<std::string>{"/empty"});
}

TEST_F(UpdateCheckTest, ErrorStatusesAndUnreachableEndpointsMoveOn) {
  server.setRoutes({{"/missing", {{"status", 404}}},
                    {"/broken", {{"status", 500}, {"body", "oops"}}},
                    {"/good", jsonRoute(manifest("2.0.0"))}});
  auto check = request({"/missing", "/broken", "/good"});
  // This endpoint is tried first but is not the test server, so four endpoints leave three entries
  // in the log.
  check.settings.endpoints.insert(check.settings.endpoints.begin(), "https://127.0.0.1:1/x");
  const auto result = checkForUpdate(check);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->version, "2.0.0");
  EXPECT_EQ(askedPaths(), (std::vector<std::string>{"/missing", "/broken", "/good"}));
}

TEST_F(UpdateCheckTest, NoAnswerAtAllFailsWithTheGenericText) {
  // With no manifest received there is no more exact error to report, hence the generic text.
  server.setRoutes({{"/missing", {{"status", 404}}}});
  const auto result = checkForUpdate(request({"/missing"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateCheckTest, ABadManifestIsRememberedUntilAValidOneArrives) {
  // A `url` without a `signature` makes the top-level package incomplete. That is an error in the
  // manifest, after which the next endpoint is still tried.
  json unsigned_ = {{"version", "2.0.0"}, {"url", "https://127.0.0.1/p.tar.gz"}};
  server.setRoutes({{"/unsigned", jsonRoute(unsigned_)},
                    {"/good", jsonRoute(manifest("2.0.0"))},
                    {"/missing", {{"status", 404}}}});

  const auto badFirst = checkForUpdate(request({"/unsigned", "/good"}));
  ASSERT_TRUE(badFirst && *badFirst) << (badFirst ? "no update" : badFirst.error());

  // The valid manifest ends this check, so /unsigned is not asked again: two paths from the first
  // check and one from this make three.
  const auto goodFirst = checkForUpdate(request({"/good", "/unsigned"}));
  ASSERT_TRUE(goodFirst && *goodFirst);
  EXPECT_EQ(askedPaths(), (std::vector<std::string>{"/unsigned", "/good", "/good"}));

  // The 404 that follows does not replace the remembered error, so the caller sees what was wrong
  // with the manifest.
  const auto onlyBad = checkForUpdate(request({"/unsigned", "/missing"}));
  ASSERT_FALSE(onlyBad);
  EXPECT_EQ(onlyBad.error(), "the `signature` field was not set on the updater response");
}

TEST_F(UpdateCheckTest, OnlyAStrictlyGreaterVersionIsAnUpdate) {
  // A null second member means no update over the current 1.1.3. The release candidate ranks below
  // its release, and `v1.1.4` loses its `v`. 1.1.3+1 counts as greater although only its build
  // metadata differs, which plain SemVer precedence would ignore, so a comparison by precedence
  // alone would fail here.
  const std::pair<const char*, const char*> cases[] = {
      {"1.1.3", nullptr},  {"1.1.3+1", "1.1.3+1"}, {"1.1.3-rc.1", nullptr},
      {"v1.1.4", "1.1.4"}, {"1.0.9", nullptr},
  };
  for (const auto& [offered, expected] : cases) {
    server.setRoutes({{"/latest.json", jsonRoute(manifest(offered))}});
    const auto result = checkForUpdate(request({"/latest.json"}));
    ASSERT_TRUE(result) << offered << ": " << result.error();
    if (!expected) {
      EXPECT_FALSE(*result) << offered;
      continue;
    }
    ASSERT_TRUE(*result) << offered;
    const PendingUpdate& update = **result;
    EXPECT_EQ(update.version, expected);
    EXPECT_EQ(update.currentVersion, "1.1.3");
    // The default target is reported as `linux`, although the manifest entry is keyed
    // `linux-x86_64`.
    EXPECT_EQ(update.target, "linux");
    EXPECT_EQ(update.downloadUrl, "https://127.0.0.1/package.tar.gz");
    EXPECT_EQ(update.signature, "sig-linux");
    EXPECT_EQ(update.installLocation, install / "quillet");
  }
}

TEST_F(UpdateCheckTest, AMissingTargetMattersOnlyForANewerVersion) {
  json older = manifest("1.0.0");
  // The right side copies the entry into a new object before `platforms` is replaced. Both
  // manifests then lack an entry for `linux-x86_64`.
  older["platforms"] = {{"windows-x86_64", older["platforms"]["linux-x86_64"]}};
  json newer = older;
  newer["version"] = "1.2.0";
  server.setRoutes({{"/older", jsonRoute(older)}, {"/newer", jsonRoute(newer)}});

  // 1.0.0 is below 1.1.3, so the check ends as "no update" and the absent entry is not reported.
  const auto none = checkForUpdate(request({"/older"}));
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  const auto missing = checkForUpdate(request({"/newer"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "the platform `linux-x86_64` was not found on the response `platforms` object");

  // A custom target is looked up under exactly this key and comes back unchanged in the result.
  auto custom = request({"/newer"});
  custom.target = "windows-x86_64";
  const auto found = checkForUpdate(custom);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->target, "windows-x86_64");
}

TEST_F(UpdateCheckTest, PlatformEntryWinsOverTopLevelPackage) {
  json both = manifest("2.0.0");
  both["url"] = "https://127.0.0.1/top-level.tar.gz";
  both["signature"] = "sig-top";
  // Copied after the top-level fields were added, so that erasing `platforms` leaves them as the
  // only package. The two signatures differ to show which package was chosen.
  json shared = both;
  shared.erase("platforms");
  server.setRoutes({{"/both", jsonRoute(both)}, {"/shared", jsonRoute(shared)}});

  const auto fromPlatform = checkForUpdate(request({"/both"}));
  ASSERT_TRUE(fromPlatform && *fromPlatform);
  EXPECT_EQ((*fromPlatform)->signature, "sig-linux");
  const auto fromTop = checkForUpdate(request({"/shared"}));
  ASSERT_TRUE(fromTop && *fromTop);
  EXPECT_EQ((*fromTop)->signature, "sig-top");
}

TEST_F(UpdateCheckTest, FillsTemplateVariablesInPathAndQuery) {
  // The route has no query while the logged URL does, so the query takes no part in matching the
  // route.
  server.setRoutes({{"/linux/x86_64/1.1.3/latest.json", jsonRoute(manifest("2.0.0"))}});
  const auto result = checkForUpdate(request(
      {"/{{target}}/{{arch}}/{{current_version}}/latest.json?t={{target}}&v={{current_version}}"}));
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
  EXPECT_EQ(askedPaths(),
            std::vector<std::string>{"/linux/x86_64/1.1.3/latest.json?t=linux&v=1.1.3"});
}

TEST_F(UpdateCheckTest, SendsAcceptAndTheExtraHeadersButNoUserAgent) {
  server.setRoutes({{"/latest.json", {{"status", 204}}}});
  auto check = request({"/latest.json"});
  // The caller's Accept value gives way to application/json. The log holds header names in lower
  // case, so `X-Channel` is looked up as `x-channel`.
  check.headers = {{"X-Channel", "beta"}, {"Accept", "text/plain"}};
  ASSERT_TRUE(checkForUpdate(check));
  const auto headers = server.requests().at(0).at("headers");
  EXPECT_EQ(headers.at("accept"), "application/json");
  EXPECT_EQ(headers.at("x-channel"), "beta");
  EXPECT_FALSE(headers.contains("user-agent"));
  EXPECT_FALSE(headers.contains("accept-encoding"));
}

TEST_F(UpdateCheckTest, ABodyThatIsNotJsonFailsAtOnce) {
  // Unlike a JSON manifest with missing fields, a body that cannot be parsed ends the check, and
  // /good is not asked.
  server.setRoutes({{"/html", {{"body", "<html>Service unavailable</html>"}}},
                    {"/good", jsonRoute(manifest("2.0.0"))}});
  const auto result = checkForUpdate(request({"/html", "/good"}));
  ASSERT_FALSE(result);
  // rfind with position 0 is a starts-with test; the parser's detail after the prefix is left
  // open.
  EXPECT_EQ(result.error().rfind("error decoding response body: ", 0), 0u) << result.error();
  EXPECT_EQ(askedPaths(), std::vector<std::string>{"/html"});
}

TEST_F(UpdateCheckTest, FollowsRedirectsButNotEndlessly) {
  server.setRoutes({{"/moved", {{"status", 302}, {"headers", {{"location", "/good"}}}}},
                    {"/good", jsonRoute(manifest("2.0.0"))},
                    {"/loop", {{"status", 302}, {"headers", {{"location", "/loop"}}}}}});
  // Adds two requests to the log, /moved and /good, which the total at the end includes.
  const auto moved = checkForUpdate(request({"/moved"}));
  ASSERT_TRUE(moved && *moved);

  // Running out of redirects counts as no answer, so the error is the generic one.
  const auto loop = checkForUpdate(request({"/loop"}));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "Could not fetch a valid release JSON from the remote");
  // The first request and ten redirects.
  EXPECT_EQ(askedPaths().size(), 2u + 11u);
}

TEST_F(UpdateCheckTest, HostileServersGetAClearFailure) {
  // 5000 extra entries of about 80 bytes give a valid manifest of roughly 400 KB, which has to be
  // accepted, while the far larger /huge is refused.
  json many = manifest("2.0.0");
  for (int i = 0; i < 5000; ++i) {
    many["platforms"]["target-" + std::to_string(i)] = many["platforms"]["linux-x86_64"];
  }
  // /huge repeats 64 KiB of blanks 100 times, 6,553,600 bytes in all. /wrong puts a number where a
  // platform entry should be an object.
  server.setRoutes(
      {{"/huge", {{"bodyRepeat", {{"text", std::string(64 * 1024, ' ')}, {"count", 100}}}}},
       {"/stall", {{"stall", true}}},
       {"/many", jsonRoute(many)},
       {"/wrong", jsonRoute({{"version", "2.0.0"}, {"platforms", {{"linux-x86_64", 7}}}})}});

  const auto huge = checkForUpdate(request({"/huge"}));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().rfind("error decoding response body: the body is larger than", 0), 0u)
      << huge.error();

  auto stalled = request({"/stall"});
  // A short stall limit keeps the wait for the silent server brief.
  stalled.options.stallSeconds = 1;
  const auto stall = checkForUpdate(stalled);
  ASSERT_FALSE(stall);

  const auto manyTargets = checkForUpdate(request({"/many"}));
  ASSERT_TRUE(manyTargets && *manyTargets);

  const auto wrong = checkForUpdate(request({"/wrong"}));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().rfind("invalid type: integer `7`", 0), 0u) << wrong.error();
}

TEST_F(UpdateCheckTest, AnUntrustedCertificateIsNoAnswer) {
  server.setRoutes({{"/good", jsonRoute(manifest("2.0.0"))}});
  auto check = request({"/good"});
  // Without the bundle the client does not know the authority made for this server, so the
  // endpoint counts as unreachable.
  check.options.caBundle.clear();
  const auto result = checkForUpdate(check);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateCheckTest, RefusesToRunWithoutEndpointsOrInstallDirectory) {
  const auto none = checkForUpdate(request({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Updater does not have any endpoints set.");

  auto rootExecutable = request({"/x"});
  // The parent of this path is the file system root, which is not accepted as an install
  // directory.
  rootExecutable.executable = "/quillet";
  const auto root = checkForUpdate(rootExecutable);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "Failed to determine updater package extract path.");

  // A build tree has no marker: no update is ever looked for over it.
  auto buildTree = request({"/x"});
  buildTree.executable = install / "quillet-build" / "quillet";
  std::filesystem::create_directory(install / "quillet-build");
  const auto unmarked = checkForUpdate(buildTree);
  ASSERT_FALSE(unmarked);
  EXPECT_NE(unmarked.error().find("not in an install directory"), std::string::npos);
  // Covers the three checks above: they failed before a request was sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheckTest, ResultCarriesSixKeysInOrder) {
  server.setRoutes({{"/latest.json", jsonRoute(manifest("v1.2.0"))}});
  const auto result = checkForUpdate(request({"/latest.json"}));
  ASSERT_TRUE(result && *result);
  // Comparing the dumped text fixes the order of the keys as well as their values. The date
  // `2024-03-01T09:05:00Z` comes out with an unpadded hour, one fraction digit and an offset with
  // seconds, and `v1.2.0` without its `v`.
  EXPECT_EQ(updateCheckResult(&**result, 7).dump(),
            R"({"rid":7,"available":true,"currentVersion":"1.1.3","version":"1.2.0",)"
            R"("date":"2024-03-01 9:05:00.0 +00:00:00","body":"Release notes"})");
  // With no update the id passed in is not used: 0 goes in and `rid` is null.
  EXPECT_EQ(
      updateCheckResult(nullptr, 0).dump(),
      R"({"rid":null,"available":false,"currentVersion":"","version":"","date":null,"body":null})");
}

}  // namespace
}  // namespace quillet::update
