/*
 * Accepts a package only if the version in its signature's comment equals the offered one and is
 * newer than the running one. The comment is split into words to find the version text, then all
 * three texts go through the same parser and are compared as versions, not as strings. The first
 * step that fails ends the check.
 */
#include "update/signed_version.hpp"

#include <optional>
#include <string>

#include "update/semantic_version.hpp"

namespace quillet::update {
namespace {

constexpr std::string_view kCommentSeparators = " \t";

// The text after the one "version:" word of the comment, or nothing when there is none; a
// comment with two such words names no version that could be trusted.
Result<std::optional<std::string_view>> namedVersion(std::string_view comment) {
  std::optional<std::string_view> found;
  while (!comment.empty()) {
    const std::size_t start = comment.find_first_not_of(kCommentSeparators);
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const std::size_t end = comment.find_first_of(kCommentSeparators);
    // For the last word `end` is npos, and substr then takes all that is left.
    const std::string_view word = comment.substr(0, end);
    comment.remove_prefix(word.size());
    if (!word.starts_with(kSignedVersionPrefix)) continue;
    // A repeat is refused even when both words name the same version.
    if (found) return fail("the update package's signature names more than one version");
    found = word.substr(kSignedVersionPrefix.size());
  }
  return found;
}

// Read as the manifest's version is: every leading "v" dropped.
Result<SemanticVersion> readVersion(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parseSemanticVersion(text);
}

}  // namespace

Status checkSignedVersion(std::string_view trustedComment, std::string_view offeredVersion,
                          std::string_view currentVersion) {
  auto named = namedVersion(trustedComment);
  if (!named) return named.failure();
  // The outer result can hold a failure and the inner optional can be absent; both are ruled out
  // before the double dereference.
  if (!*named) return fail("the update package's signature names no version");
  auto signedVersion = readVersion(**named);
  if (!signedVersion) {
    return fail("the update package's signature names no valid version: " + signedVersion.error());
  }
  auto offered = readVersion(offeredVersion);
  if (!offered) return offered.failure();
  auto current = readVersion(currentVersion);
  if (!current) return current.failure();
  // Build metadata counts here: 2.0.0+7 signed against 2.0.0 offered is refused.
  if (compareVersions(*signedVersion, *offered) != 0) {
    return fail("the update package is signed as version " + signedVersion->toString() +
                ", not as the offered " + offered->toString());
  }
  // Equality is refused too: 2.0.0 does not replace 2.0.0, but it does replace 2.0.0-rc.1.
  if (compareVersions(*signedVersion, *current) <= 0) {
    return fail("the update package's version " + signedVersion->toString() +
                " is not newer than the running " + current->toString());
  }
  return {};
}

}  // namespace quillet::update
