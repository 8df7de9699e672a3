/*
 * Decides whether a newer release exists and collects what a later download needs. checkForUpdate
 * walks the configured endpoints in order, and the kind of each answer decides whether to try the
 * next one, stop without an update or fail. The first manifest that reads correctly ends the walk;
 * its version is compared with the current one before a package is picked for the target. No state
 * is kept between calls.
 */
#include "update/update_check.hpp"

#include "update/endpoint_template.hpp"
#include "update/install_location.hpp"
#include "update/limits.hpp"
#include "update/update_manifest.hpp"
#include "update/url.hpp"

namespace quillet::update {
namespace {

constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
constexpr std::string_view kNoValidManifest =
    "Could not fetch a valid release JSON from the remote";
constexpr std::string_view kManifestAccept = "application/json";

// What one endpoint answered.
struct EndpointAnswer {
  enum class Kind { NoResponse, NotSuccess, NoContent, Manifest, UnreadableBody } kind;
  nlohmann::json manifest;
  std::string failure;
};

// Makes one request and sorts the outcome into a kind. The tests run from the head to the body, so
// a later one can rely on the earlier: the body is parsed only after a complete 2xx answer other
// than 204.
EndpointAnswer askEndpoint(const std::string& url, const CheckRequest& request) {
  HttpGetRequest get{url, request.headers, request.options};
  get.headers.push_back({"Accept", std::string(kManifestAccept)});

  std::string body;
  // Set when the size limit stops the transfer. That message already starts with the decoding
  // prefix, which must not be added a second time below.
  bool tooLarge = false;
  const auto outcome = httpGet(
      get, [](const HttpResponseHead& head) { return head.status >= 200 && head.status < 300; },
      [&](std::string_view piece) -> Status {
        // Tested before appending, so the buffer never grows past the limit; a body of exactly the
        // limit is accepted.
        if (body.size() + piece.size() > UpdateLimits::kMaxManifestBytes) {
          tooLarge = true;
          return fail("error decoding response body: the body is larger than " +
                      std::to_string(UpdateLimits::kMaxManifestBytes) + " bytes");
        }
        body.append(piece);
        return {};
      });

  using Kind = EndpointAnswer::Kind;
  if (!outcome.head) return {Kind::NoResponse, {}, {}};
  const long status = outcome.head->status;
  // The status is judged before any transfer failure, so an error page that breaks off midway
  // still just sends the walk to the next endpoint.
  if (status < 200 || status >= 300) return {Kind::NotSuccess, {}, {}};
  // Has to be told apart before parsing, since an empty body is not valid JSON and would count as
  // unreadable.
  if (status == 204) return {Kind::NoContent, {}, {}};
  if (outcome.failure) {
    const std::string reason = tooLarge
                                   ? outcome.failure->message
                                   : "error decoding response body: " + outcome.failure->message;
    return {Kind::UnreadableBody, {}, reason};
  }
  try {
    return {Kind::Manifest, nlohmann::json::parse(body), {}};
  } catch (const nlohmann::json::exception& error) {
    return {Kind::UnreadableBody, {}, std::string("error decoding response body: ") + error.what()};
  }
}

// The URL one endpoint is asked at: its written-back text with the variables filled in.
Result<std::string> endpointUrl(const std::string& endpoint, const EndpointVariables& variables) {
  // Parsed twice: once so that the variables are replaced in the written-back text, and again
  // because the inserted values may make the URL invalid.
  auto configured = parseAbsoluteUrl(endpoint);
  if (!configured) return configured.failure();
  auto substituted = parseAbsoluteUrl(substituteEndpointVariables(configured->text, variables));
  if (!substituted) return substituted.failure();
  return substituted->text;
}

// Dereferences the top-level url and signature without a test. This relies on readUpdateManifest,
// which refuses a manifest that has neither platforms nor both of these fields.
Result<PlatformEntry> packageFor(const UpdateManifest& manifest, const std::string& targetKey) {
  if (!manifest.platforms) return PlatformEntry{*manifest.url, *manifest.signature};
  const auto found = manifest.platforms->find(targetKey);
  // A present platforms map is final: a missing key fails even if the manifest also has a
  // top-level package.
  if (found == manifest.platforms->end()) {
    return fail("the platform `" + targetKey +
                "` was not found on the response `platforms` object");
  }
  return found->second;
}

}  // namespace

Result<std::optional<PendingUpdate>> checkForUpdate(const CheckRequest& request) {
  if (request.settings.endpoints.empty()) return fail(std::string(kNoEndpoints));
  // Done before any request, so an unusable install location fails without touching the network.
  auto location = findInstallLocation(request.executable);
  if (!location) return location.failure();

  // A requested target is used as is for both values, with no architecture added: "beta" looks up
  // the manifest key "beta".
  const std::string targetName = request.target.value_or(UpdateTarget::kTargetName);
  const std::string targetKey =
      request.target.value_or(std::string(UpdateTarget::kTargetName) + "-" + UpdateTarget::kArch);
  const EndpointVariables variables{request.currentVersion.toString(), targetName,
                                    UpdateTarget::kArch};
  // Checked once up front, because askEndpoint drops the reason when no response head arrives and
  // bad options could then look like an unreachable server.
  if (Status usable = validateClientOptions(request.options); !usable) return usable.failure();

  std::optional<UpdateManifest> manifest;
  std::optional<Failure> remembered;
  for (const auto& endpoint : request.settings.endpoints) {
    auto url = endpointUrl(endpoint, variables);
    // An endpoint that gives no valid URL ends the check instead of being skipped.
    if (!url) return url.failure();
    auto answer = askEndpoint(*url, request);
    using Kind = EndpointAnswer::Kind;
    // Skipped without a record; if every endpoint ends here, the general failure text is returned.
    if (answer.kind == Kind::NoResponse || answer.kind == Kind::NotSuccess) continue;
    if (answer.kind == Kind::NoContent) return std::optional<PendingUpdate>();
    // Final even when more endpoints remain, unlike a body that is valid JSON but not a valid
    // manifest.
    if (answer.kind == Kind::UnreadableBody) return fail(std::move(answer.failure));
    auto read = readUpdateManifest(answer.manifest);
    if (!read) {
      // Kept in case no later endpoint has a good manifest. If the first endpoint sends a bad
      // manifest and the second answers 404, the check fails with the first one's reason; a later
      // bad manifest replaces an earlier one.
      remembered = read.failure();
      continue;
    }
    remembered.reset();
    manifest = std::move(read).value();
    break;
  }
  if (remembered) return *remembered;
  if (!manifest) return fail(std::string(kNoValidManifest));

  // Only a strictly newer version is an update; nothing else in the manifest matters then.
  if (compareVersions(manifest->version, request.currentVersion) <= 0) {
    return std::optional<PendingUpdate>();
  }
  // Looked up only now, so a manifest without this target is no failure while the current version
  // is up to date.
  auto package = packageFor(*manifest, targetKey);
  if (!package) return package.failure();

  PendingUpdate update;
  update.currentVersion = request.currentVersion.toString();
  update.version = manifest->version.toString();
  update.date = manifest->pubDate;
  update.body = manifest->notes;
  update.target = targetName;
  update.downloadUrl = package->url;
  update.signature = package->signature;
  // Headers, options and settings are copied, so the stored update does not depend on the request
  // that found it.
  update.headers = request.headers;
  update.requestOptions = request.options;
  update.installLocation = std::move(location).value();
  update.settings = request.settings;
  return std::optional<PendingUpdate>(std::move(update));
}

}  // namespace quillet::update
