// The host memory an update download costs: fetches one package, then verifies it, and prints
// the process's memory after each step as one JSON line. bench/update/run.mjs serves the
// package and starts this program; it is never run as a test.
//
//   update_download_memory URL CA_FILE SIGNATURE_BASE64 PUBLIC_KEY_BASE64
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "update/minisign_verify.hpp"
#include "update/package_download.hpp"

namespace {

// Sizes in KiB from /proc/self/status: the peak resident set, and what is resident now,
// split into anonymous memory (the heap) and pages mapped from files (reclaimable).
nlohmann::json memory() {
  nlohmann::json figures;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    for (const char* key : {"VmHWM", "RssAnon", "RssFile"}) {
      if (line.rfind(std::string(key) + ":", 0) == 0) {
        figures[key] = std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet::update;
  if (argc != 5) {
    std::cerr << "usage: update_download_memory URL CA_FILE SIGNATURE PUBLIC_KEY\n";
    return 2;
  }
  PendingUpdate update;
  update.downloadUrl = argv[1];
  update.requestOptions.caBundle = argv[2];

  nlohmann::json report = {{"atStart", memory()}};
  std::size_t progressEvents = 0;
  const auto start = std::chrono::steady_clock::now();
  auto package = downloadPackage(update, [&](const nlohmann::json& event) {
    if (event.at("event") == "Progress") ++progressEvents;
  });
  if (!package) {
    std::cerr << package.error() << '\n';
    return 1;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  report["downloaded"] = memory();
  report["bytes"] = package->size();
  report["seconds"] = seconds.count();
  report["progressEvents"] = progressEvents;

  const auto bytes = package->bytes();
  if (!bytes) {
    std::cerr << bytes.error() << '\n';
    return 1;
  }
  const auto verified = verifyPackageSignature(*bytes, argv[3], argv[4]);
  if (!verified) {
    std::cerr << verified.error() << '\n';
    return 1;
  }
  report["verified"] = memory();
  std::cout << report.dump() << '\n';
  return 0;
}
