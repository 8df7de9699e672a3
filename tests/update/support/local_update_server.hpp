#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quillet::update::testing {

// Makes a certificate authority and a certificate for 127.0.0.1 signed by it, with openssl.
struct TestCertificates {
  std::filesystem::path caFile;
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
};
TestCertificates makeTestCertificates(const std::filesystem::path& directory);

// tools/update-server on 127.0.0.1 over HTTPS, with a CA made for this server alone. What it
// answers is set through its routes file (see the server's own description).
class LocalUpdateServer {
 public:
  LocalUpdateServer();

  /// The https URL of `pathAndQuery` on this server.
  std::string url(const std::string& pathAndQuery) const;
  /// Replaces every route; the server reads them again on its next request.
  void setRoutes(const nlohmann::json& routes);
  /// Every request received so far: {method, url, headers}.
  std::vector<nlohmann::json> requests() const;
  /// The PEM file of the authority the server's certificate comes from.
  const std::filesystem::path& caFile() const { return certificates_.caFile; }
  /// A scratch folder that lives as long as the server (for package files).
  const std::filesystem::path& scratch() const { return directory_.path(); }

 private:
  TempDir directory_;
  TestCertificates certificates_;
  std::filesystem::path routesFile_;
  std::filesystem::path logFile_;
  std::unique_ptr<BackgroundProgram> program_;
  int port_ = 0;
};

}  // namespace quillet::update::testing
