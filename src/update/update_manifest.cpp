/*
 * Turns untyped JSON into a manifest or a failure text. readUpdateManifest calls the field readers
 * in a fixed order and returns the first failure, so a manifest with several faults reports just
 * one. Optional fields treat null like an absent key, while the version does not. Unknown keys are
 * ignored. The closing test guarantees that a returned manifest has either a platforms map or both
 * a top-level url and signature, which the package lookup depends on.
 */
#include "update/update_manifest.hpp"

#include <string_view>

#include "update/url.hpp"

namespace quillet::update {
namespace {

// Describes a value for a failure text. Booleans and numbers are shown with their value, while
// texts, lists and maps are named by kind only, which keeps the message short whatever they hold.
std::string jsonTypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    // Parsed JSON text gets here only with a floating point number.
    default:
      return "floating point `" + value.dump() + "`";
  }
}

Failure typeFailure(std::string_view field, const nlohmann::json& value,
                    std::string_view expected) {
  return fail("invalid type: " + jsonTypeName(value) + ", expected " + std::string(expected) +
              " for `" + std::string(field) + "`");
}

// Gives null for an absent key and for a JSON null alike. The pointer leads into `object` and is
// valid only while that object is alive and unchanged.
const nlohmann::json* findPresent(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A string or null field.
Result<std::optional<std::string>> optionalString(const nlohmann::json& object,
                                                  std::string_view key) {
  const auto* value = findPresent(object, key);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return typeFailure(key, *value, "a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<std::string>> optionalUrl(const nlohmann::json& object, std::string_view key) {
  auto text = optionalString(object, key);
  // Two cases leave here: the field had the wrong type, or it was absent. The result already has
  // the right form for both.
  if (!text || !*text) return text;
  auto url = parseAbsoluteUrl(**text);
  if (!url) return url.failure();
  // Keeps the parser's text of the URL, not the manifest's spelling.
  return std::optional<std::string>(url->text);
}

// Accepts the version under either "version" or "name"; failures speak of `version` in both cases.
Result<SemanticVersion> readVersion(const nlohmann::json& object) {
  const auto version = object.find("version");
  const auto name = object.find("name");
  // Having both keys is refused even if one of them is null or they agree, so there is never a
  // choice between two values.
  if (version != object.end() && name != object.end()) return fail("duplicate field `version`");
  const auto found = version != object.end() ? version : name;
  if (found == object.end()) return fail("missing field `version`");
  // Null is not taken as absent here: it fails as an invalid type, not as a missing field.
  if (!found->is_string()) return typeFailure("version", *found, "a version string");
  // A view into the string held by `object`, so dropping a prefix copies nothing. "vv1.2.0"
  // becomes "1.2.0", and a lone "v" becomes empty, which the parser refuses.
  std::string_view text = found->get_ref<const std::string&>();
  // Tags are often written "v1.2.0"; every leading "v" is dropped.
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parseSemanticVersion(text);
}

// Both fields are required inside an entry, so null or absent is turned from an empty optional
// into a failure that names the entry, as in `platforms.beta`.
Result<PlatformEntry> readPlatformEntry(std::string_view target, const nlohmann::json& value) {
  const std::string field = "platforms." + std::string(target);
  if (!value.is_object()) return typeFailure(field, value, "a map with `url` and `signature`");
  auto url = optionalUrl(value, "url");
  if (!url) return url.failure();
  if (!*url) return fail("missing field `url` in `" + field + "`");
  auto signature = optionalString(value, "signature");
  if (!signature) return signature.failure();
  if (!*signature) return fail("missing field `signature` in `" + field + "`");
  return PlatformEntry{std::move(**url), std::move(**signature)};
}

// An empty object gives an empty map, which differs from no map: the top-level package then serves
// no target, and every lookup fails.
Result<std::optional<std::map<std::string, PlatformEntry>>> readPlatforms(
    const nlohmann::json& object) {
  using Platforms = std::map<std::string, PlatformEntry>;
  const auto* value = findPresent(object, "platforms");
  if (!value) return std::optional<Platforms>();
  if (!value->is_object()) return typeFailure("platforms", *value, "a map");
  Platforms platforms;
  for (const auto& [target, entryValue] : value->items()) {
    auto entry = readPlatformEntry(target, entryValue);
    // One malformed entry refuses the whole manifest, even if it belongs to a target this program
    // never asks for.
    if (!entry) return entry.failure();
    platforms.emplace(target, std::move(entry).value());
  }
  return std::optional<Platforms>(std::move(platforms));
}

}  // namespace

Result<UpdateManifest> readUpdateManifest(const nlohmann::json& value) {
  if (!value.is_object()) return typeFailure("manifest", value, "a map");
  UpdateManifest manifest;
  auto version = readVersion(value);
  if (!version) return version.failure();
  manifest.version = std::move(version).value();

  auto notes = optionalString(value, "notes");
  if (!notes) return notes.failure();
  manifest.notes = std::move(notes).value();

  auto pubDate = optionalString(value, "pub_date");
  if (!pubDate) return pubDate.failure();
  if (*pubDate) {
    auto date = parseRfc3339(**pubDate);
    // A malformed date fails the manifest instead of being dropped. The date parser's message does
    // not name the field, so it is added here.
    if (!date) return fail("invalid value for `pub_date`: " + date.error());
    manifest.pubDate = *date;
  }

  auto platforms = readPlatforms(value);
  if (!platforms) return platforms.failure();
  manifest.platforms = std::move(platforms).value();
  // Read even when platforms are present, so a malformed top-level url or signature refuses a
  // manifest that would not use it.
  auto url = optionalUrl(value, "url");
  if (!url) return url.failure();
  manifest.url = std::move(url).value();
  auto signature = optionalString(value, "signature");
  if (!signature) return signature.failure();
  manifest.signature = std::move(signature).value();

  // Without per-target entries the top-level package serves every target.
  if (!manifest.platforms) {
    if (!manifest.url) return fail("the `url` field was not set on the updater response");
    if (!manifest.signature) {
      return fail("the `signature` field was not set on the updater response");
    }
  }
  return manifest;
}

}  // namespace quillet::update
