/*
 * Runs the packaging script and hands its output to the updater's own functions, each step using
 * what the one before produced. The script first lays out an install directory from a small
 * program, then packs and signs that directory. The test reads the resulting manifest, verifies
 * the archive with the signature found there, checks the version named in the signed comment, and
 * installs the archive elsewhere. Files are read straight from the output folder, so nothing has
 * to listen at the manifest's URL.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/minisign_key.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "update/install_location.hpp"
#include "update/minisign_verify.hpp"
#include "update/package_install.hpp"
#include "update/signed_version.hpp"
#include "update/update_manifest.hpp"

namespace quillet::update {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;

constexpr const char* kPackageTool = QUILLET_SOURCE_DIR "/tools/package-update/package-update.sh";

// The release tool's package is what the updater accepts: its manifest reads, its signature
// verifies and it installs the directory it was made from.
TEST(PackageTool, MakesAPackageTheUpdaterInstalls) {
  const testing::TempDir dir;
  const testing::MinisignKey key(dir.path());
  const fs::path program = dir / "program";
  std::ofstream(program) << "#!/bin/sh\necho 2.0.0\n";
  fs::permissions(program, fs::perms(0755));

  testing::runProgramOrThrow(
      {kPackageTool, "install", program.string(), (dir / "new/quillet").string()});
  // The notes hold a line feed and double quotes, so they come back unchanged only if the script
  // escapes them properly in the JSON.
  testing::runProgramOrThrow({kPackageTool, "package", "--install-dir",
                              (dir / "new/quillet").string(), "--version", "2.0.0", "--secret-key",
                              key.secretKeyFile().string(), "--base-url",
                              "https://127.0.0.1:8443/downloads/", "--out", (dir / "out").string(),
                              "--notes", "Line one\n\"two\""});

  const auto manifest =
      readUpdateManifest(nlohmann::json::parse(readFileBytes(dir / "out/latest.json")));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version.toString(), "2.0.0");
  EXPECT_EQ(manifest->notes, "Line one\n\"two\"");
  const PlatformEntry& entry = manifest->platforms->at("linux-x86_64");
  EXPECT_EQ(entry.url, "https://127.0.0.1:8443/downloads/quillet-2.0.0-linux-x86_64.tar.gz");

  const std::string package = readFileBytes(dir / "out/quillet-2.0.0-linux-x86_64.tar.gz");
  // A successful result carries the signature's trusted comment, which the version check below
  // reads.
  const auto verified = verifyPackageSignature(package, entry.signature, key.publicKeySetting());
  ASSERT_TRUE(verified) << verified.error();
  // The host installs only what the signature itself says is the offered, newer version.
  const Status signedVersion = checkSignedVersion(*verified, "2.0.0", "1.1.3");
  EXPECT_TRUE(signedVersion) << *verified << ": " << signedVersion.error();

  fs::create_directories(dir / "installed");
  // The target starts with the marker alone and no program, so the bytes compared below can only
  // have come from the package.
  std::ofstream(dir / "installed" / std::string(kInstallMarkerName)) << "";
  const Status installed = installPackage(dir / "installed", package);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(readFileBytes(dir / "installed/quillet"), readFileBytes(program));
  EXPECT_TRUE(fs::exists(dir / "installed" / std::string(kInstallMarkerName)));
  EXPECT_EQ(fs::status(dir / "installed/quillet").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
}

}  // namespace
}  // namespace quillet::update
