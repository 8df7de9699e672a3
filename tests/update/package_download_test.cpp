/*
 * Downloads packages from a local server and checks the bytes kept, the progress events and the
 * error texts. A test sets the server's routes, builds a pending update for one of them and
 * downloads it, while the fixture collects the events in a list. That list is not cleared between
 * downloads, so a test that makes several sees the events of them all. Two tests call the download
 * directly, one to watch the temporary directory and one to have the package's size, or pass no
 * further than the fixture's helper.
 */
#include "update/package_download.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/local_update_server.hpp"
#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"
#include "update/minisign_verify.hpp"

namespace quillet::update {
namespace {

using nlohmann::json;
using testing::LocalUpdateServer;

class PackageDownloadTest : public ::testing::Test {
 protected:
  PendingUpdate update(const std::string& path) const {
    PendingUpdate pending;
    pending.downloadUrl = server.url(path);
    // Points the client at the server's own certificate authority file, which the system's usual
    // set would not contain.
    pending.requestOptions.caBundle = server.caFile().string();
    return pending;
  }

  // The package's bytes, read back from where the download kept them.
  Result<std::string> download(const PendingUpdate& pending) {
    auto package = downloadPackage(pending, [this](const json& event) { events.push_back(event); });
    if (!package) return package.failure();
    auto bytes = package->bytes();
    if (!bytes) return bytes.failure();
    // Builds a string of its own, because `package` is destroyed when this returns.
    return std::string(*bytes);
  }

  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.at("event"));
    return names;
  }

  LocalUpdateServer server;
  std::vector<json> events;
};

TEST_F(PackageDownloadTest, ReportsProgressInOrderAndKeepsEveryByte) {
  std::string payload;
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so zero bytes
  // and line ends are covered, and a lost or swapped piece is likely to show.
  for (int i = 0; i < 200000; ++i) payload += static_cast<char>(i * 7);
  std::ofstream(server.scratch() / "package.bin", std::ios::binary) << payload;
  server.setRoutes({{"/moved", {{"status", 301}, {"headers", {{"location", "/package.tar.gz"}}}}},
                    {"/package.tar.gz",
                     {{"bodyFile", (server.scratch() / "package.bin").string()}, {"pieces", 4}}}});

  auto pending = update("/moved");
  // One header the download does not set itself and one that it does: the checks at the end expect
  // the first to arrive and the second to be overruled.
  pending.headers = {{"X-Extra", "1"}, {"Accept", "text/plain"}};
  const auto package = download(pending);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(*package, payload);

  // With at least three events there is something between the first and the last, so the loop
  // below cannot pass by checking nothing.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            json({{"event", "Started"}, {"data", {{"contentLength", payload.size()}}}}));
  EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].at("event"), "Progress");
    received += events[i].at("data").at("chunkLength").get<std::size_t>();
  }
  EXPECT_EQ(received, payload.size());

  // The last request is the one made after the redirect, so this also shows that the headers are
  // sent again to the new address.
  const auto headers = server.requests().back().at("headers");
  EXPECT_EQ(headers.at("accept"), "application/octet-stream");
  EXPECT_EQ(headers.at("user-agent"), "quillet-updater/1");
  EXPECT_EQ(headers.at("x-extra"), "1");
}

TEST_F(PackageDownloadTest, ManyPiecesGiveOnlyAFewProgressEventsASecond) {
  constexpr std::size_t kPieceBytes = 1024;
  // 16,384 pieces of 1,024 bytes make 16 MiB, far more pieces than the events allowed below.
  constexpr std::size_t kPieces = 16 * 1024;
  server.setRoutes(
      {{"/big", {{"bodyRepeat", {{"text", std::string(kPieceBytes, 'p')}, {"count", kPieces}}}}}});
  // Measured around the whole call, so the time can only be longer than the transfer and the limit
  // never too tight for it.
  const auto start = std::chrono::steady_clock::now();
  const auto package = download(update("/big"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->size(), kPieceBytes * kPieces);

  std::size_t progressEvents = 0;
  std::size_t received = 0;
  for (const auto& event : events) {
    if (event.at("event") != "Progress") continue;
    ++progressEvents;
    received += event.at("data").at("chunkLength").get<std::size_t>();
  }
  EXPECT_EQ(received, kPieceBytes * kPieces);
  // The first piece at once, one event per quarter second after it, and the rest at the end.
  const auto quarters =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 250;
  // A download of 600 ms holds two full quarter seconds, which allows 4 events.
  EXPECT_LE(progressEvents, static_cast<std::size_t>(2 + quarters));
}

TEST_F(PackageDownloadTest, KeepsThePackageWhereNoOtherProgramCanOpenIt) {
  const testing::TempDir temporary;
  const char* previous = ::getenv("TMPDIR");
  // Copied before the variable is changed, because setenv may invalidate the text that getenv
  // returned.
  const std::string restore = previous ? previous : "";
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  server.setRoutes(
      {{"/p", {{"body", std::string(100000, 'x')}, {"pieces", 4}}}, {"/stall", {{"stall", true}}}});

  bool namedWhileDownloading = false;
  auto package = downloadPackage(update("/p"), [&](const json&) {
    // Once true it stays true, so a single event that finds a file name in the directory is enough
    // to fail the test.
    namedWhileDownloading |= !std::filesystem::is_empty(temporary.path());
  });
  auto stalled = update("/stall");
  stalled.requestOptions.stallSeconds = 1;
  // No callback is given here: the download has to work without one, and a failed download must
  // leave no file name behind either.
  const auto failed = downloadPackage(stalled, nullptr);
  // Restored before the first assertion, since a failing ASSERT leaves the function and later
  // tests would inherit the temporary directory.
  previous ? ::setenv("TMPDIR", restore.c_str(), 1) : ::unsetenv("TMPDIR");

  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(*package->bytes(), std::string(100000, 'x'));
  EXPECT_FALSE(failed);
  EXPECT_FALSE(namedWhileDownloading);
  // `package` is still held at this point, so its bytes stay readable while no name for them
  // exists.
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(PackageDownloadTest, AnnouncesNoSizeWithoutContentLength) {
  server.setRoutes({{"/p", {{"body", "abc"}, {"noLength", true}}}});
  ASSERT_TRUE(download(update("/p")));
  // The length is present as null, not left out of the event.
  EXPECT_EQ(events.front(), json({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(PackageDownloadTest, AnEmptyBodySendsOnlyFinishedAndFailsVerification) {
  server.setRoutes({{"/p", {{"body", ""}}}});
  const auto package = download(update("/p"));
  ASSERT_TRUE(package) << package.error();
  // Not even Started is sent, so a listener cannot count on seeing it before Finished.
  EXPECT_EQ(eventNames(), std::vector<std::string>{"Finished"});
  // A sound signature, but of the package the server should have sent.
  const testing::MinisignKey key(server.scratch());
  std::ofstream(server.scratch() / "package.tar.gz") << "the real package";
  const std::string signature = key.sign(server.scratch() / "package.tar.gz");
  // The same key signs and verifies, so the refusal comes from the missing bytes and not from a
  // key mismatch.
  const auto verified = verifyPackageSignature(*package, signature, key.publicKeySetting());
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "InvalidSignature");
}

TEST_F(PackageDownloadTest, ErrorStatusesFailWithQuotedText) {
  server.setRoutes({{"/missing", {{"status", 404}, {"body", "nope"}}},
                    {"/broken", {{"status", 500}}},
                    {"/early", {{"status", 425}}},
                    {"/large", {{"status", 413}}},
                    {"/unused", {{"status", 306}}},
                    {"/odd", {{"status", 599}}}});
  // 306 and 599 have no reason text, so their messages end after the number.
  const std::pair<const char*, const char*> cases[] = {
      {"/missing", "`Download request failed with status: 404 Not Found`"},
      {"/broken", "`Download request failed with status: 500 Internal Server Error`"},
      {"/early", "`Download request failed with status: 425 Too Early`"},
      {"/large", "`Download request failed with status: 413 Content Too Large`"},
      {"/unused", "`Download request failed with status: 306`"},
      {"/odd", "`Download request failed with status: 599`"},
  };
  for (const auto& [path, expected] : cases) {
    const auto package = download(update(path));
    ASSERT_FALSE(package) << path;
    EXPECT_EQ(package.error(), expected);
  }
  // Covers the whole loop at once, because the list keeps growing over the downloads.
  EXPECT_TRUE(events.empty());
}

TEST_F(PackageDownloadTest, TransportFailuresEndWithoutFinished) {
  server.setRoutes({{"/stall", {{"stall", true}}}});
  auto stalled = update("/stall");
  // Shortens the wait so that the stalled route fails after about a second.
  stalled.requestOptions.stallSeconds = 1;
  const auto stall = download(stalled);
  ASSERT_FALSE(stall);
  // Only the beginning is compared, as the address that follows contains the server's port.
  EXPECT_EQ(stall.error().rfind("error sending request for url (", 0), 0u) << stall.error();

  auto refused = update("/x");
  // Nothing is expected to listen on port 1, so the connection is refused.
  refused.downloadUrl = "https://127.0.0.1:1/package.tar.gz";
  const auto unreachable = download(refused);
  ASSERT_FALSE(unreachable);

  auto local = update("/x");
  // A local file must not pass as a download, whether or not it exists.
  local.downloadUrl = "file:///etc/hostname";
  const auto file = download(local);
  ASSERT_FALSE(file);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace quillet::update
