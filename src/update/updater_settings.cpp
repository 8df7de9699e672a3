/*
 * Turns an updater section from JSON into checked settings, stopping with a Failure at the first
 * value that does not fit. Control runs from the endpoints to the public key and then to the
 * Windows block, so a caller receives either a fully read UpdaterSettings or a failure. The
 * compiled section has the same shape, built from macros the build must define.
 */
#include "update/updater_settings.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "update/url.hpp"

#ifndef QUILLET_UPDATER_ENDPOINT
#error "QUILLET_UPDATER_ENDPOINT must be defined by the build"
#endif
#ifndef QUILLET_UPDATER_PUBKEY
#error "QUILLET_UPDATER_PUBKEY must be defined by the build"
#endif

namespace quillet::update {
namespace {

constexpr std::string_view kHttpsRequired =
    "The configured updater endpoint must use the `https` protocol.";
constexpr std::array<std::string_view, 3> kInstallModes = {"basicUi", "quiet", "passive"};

Failure typeFailure(std::string_view key, std::string_view expected) {
  return fail("invalid updater configuration: `" + std::string(key) + "` must be " +
              std::string(expected));
}

// The key under either of its two accepted spellings, or null.
const nlohmann::json* findEither(const nlohmann::json& object, std::string_view key,
                                 std::string_view alias) {
  for (const auto name : {key, alias}) {
    const auto found = object.find(name);
    // A null counts as absent: {"installMode": null, "install-mode": "quiet"} yields "quiet". If
    // both spellings hold values, `key` wins. The pointer refers into `object` and must not
    // outlive it.
    if (found != object.end() && !found->is_null()) return &*found;
  }
  return nullptr;
}

Result<WindowsUpdaterSettings> readWindowsSettings(const nlohmann::json& windows) {
  WindowsUpdaterSettings settings;
  // A null block keeps the struct's defaults: passive mode and no arguments.
  if (windows.is_null()) return settings;
  if (!windows.is_object()) return typeFailure("windows", "an object");
  if (const auto* mode = findEither(windows, "installMode", "install-mode")) {
    if (!mode->is_string()) return typeFailure("installMode", "a string");
    settings.installMode = mode->get<std::string>();
    // The match is exact, so "Quiet" is refused.
    if (std::find(kInstallModes.begin(), kInstallModes.end(), settings.installMode) ==
        kInstallModes.end()) {
      return typeFailure("installMode", "one of \"basicUi\", \"quiet\", \"passive\"");
    }
  }
  if (const auto* args = findEither(windows, "installerArgs", "installer-args")) {
    if (!args->is_array()) return typeFailure("installerArgs", "an array of strings");
    for (const auto& arg : *args) {
      if (!arg.is_string()) return typeFailure("installerArgs", "an array of strings");
      settings.installerArgs.push_back(arg.get<std::string>());
    }
  }
  return settings;
}

}  // namespace

Result<UpdaterSettings> readUpdaterSettings(const nlohmann::json& section) {
  if (!section.is_object()) return typeFailure("updater", "an object");
  UpdaterSettings settings;
  const auto endpoints = section.find("endpoints");
  if (endpoints != section.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return typeFailure("endpoints", "an array of strings");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return typeFailure("endpoints", "an array of strings");
      auto url = parseAbsoluteUrl(endpoint.get<std::string>());
      if (!url) return url.failure();
      if (url->scheme != "https") return fail(std::string(kHttpsRequired));
      // The text is kept as configured; the parser's rewritten form serves just for the check
      // above.
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  const auto pubkey = section.find("pubkey");
  // Endpoints may be absent, which leaves the list empty, but an absent or null key is a failure.
  if (pubkey == section.end() || !pubkey->is_string()) return typeFailure("pubkey", "a string");
  settings.pubkey = pubkey->get<std::string>();
  // value() supplies null for a missing block, so missing and null take the same path to the
  // defaults.
  auto windows = readWindowsSettings(section.value("windows", nlohmann::json()));
  if (!windows) return windows.failure();
  settings.windows = std::move(windows).value();
  return settings;
}

nlohmann::json compiledUpdaterSection() {
  // A braced list made of pairs led by a string becomes an object; the single endpoint in its own
  // braces becomes a one-element array, the type the reader demands.
  return {{"endpoints", {QUILLET_UPDATER_ENDPOINT}},
          {"pubkey", QUILLET_UPDATER_PUBKEY},
          {"windows", {{"installMode", "passive"}}}};
}

}  // namespace quillet::update
