/*
 * Starts a Node HTTPS server for tests and talks to it through files. The constructor makes
 * certificates with openssl, writes an empty route table, launches the script and reads the port
 * from the first line it prints. From then on setRoutes replaces the route file and requests()
 * reads the log, both while the server runs.
 */
#include "support/local_update_server.hpp"

#include <fstream>
#include <sstream>

namespace quillet::update::testing {
namespace {

constexpr const char* kServerScript = QUILLET_SOURCE_DIR "/tools/update-server/server.mjs";

void writeText(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is written out before
  // another program opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& directory) {
  const TestCertificates files{directory / "ca.pem", directory / "server.pem",
                               directory / "server.key"};
  const auto caKey = (directory / "ca.key").string();
  const auto request = (directory / "server.csr").string();
  const auto extensions = directory / "server.ext";
  writeText(extensions,
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  // The CA comes first because the last step signs with its key. -nodes leaves the key without a
  // passphrase, so nothing waits for input.
  runProgramOrThrow({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey, "-out",
                     files.caFile.string(), "-days", "2", "-subj", "/CN=Quillet Test CA"});
  runProgramOrThrow({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", files.keyFile.string(), "-out", request, "-subj",
                     "/CN=localhost"});
  // The request carries only a subject, so the extension file is what brings the address into the
  // certificate.
  runProgramOrThrow({"openssl", "x509", "-req", "-in", request, "-CA", files.caFile.string(),
                     "-CAkey", caKey, "-CAcreateserial", "-out", files.certFile.string(), "-days",
                     "2", "-extfile", extensions.string()});
  return files;
}

LocalUpdateServer::LocalUpdateServer()
    : certificates_(makeTestCertificates(directory_.path())),
      routesFile_(directory_ / "routes.json"),
      logFile_(directory_ / "requests.log") {
  // Makes the route file exist before the server is given its path.
  setRoutes(nlohmann::json::object());
  program_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"node", kServerScript, "--cert", certificates_.certFile.string(),
                               "--key", certificates_.keyFile.string(), "--routes",
                               routesFile_.string(), "--log", logFile_.string()});
  // A first line that isn't JSON with a port throws here, so the fixture fails at setup and not at
  // the first request.
  port_ = nlohmann::json::parse(program_->readLine()).at("port").get<int>();
}

std::string LocalUpdateServer::url(const std::string& pathAndQuery) const {
  return "https://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

void LocalUpdateServer::setRoutes(const nlohmann::json& routes) {
  // Written whole and renamed, so the server never reads half a file.
  const auto staging = directory_ / "routes.json.new";
  writeText(staging, routes.dump());
  // A rename replaces the old file in one step only within one file system, so the staging file
  // sits in the same directory.
  std::filesystem::rename(staging, routesFile_);
}

std::vector<nlohmann::json> LocalUpdateServer::requests() const {
  std::vector<nlohmann::json> entries;
  // If there is no log yet, the stream yields no lines and the result is empty.
  std::ifstream log(logFile_);
  for (std::string line; std::getline(log, line);) {
    if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
  }
  return entries;
}

}  // namespace quillet::update::testing
