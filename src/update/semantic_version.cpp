/*
 * Parses, prints and orders semantic versions. Parsing cuts off the build part, then the
 * pre-release part, reads three numbers from what remains and checks the two identifier lists
 * last, so the first problem met in that order is the one reported. Comparison goes through the
 * numbers, the pre-release list and the build list, with one list walk shared by the last two and
 * a separate identifier rule for each. Parse failures come back as values that quote the whole
 * input, not just the part being read.
 */
#include "update/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace quillet::update {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

Failure versionFailure(std::string_view problem, std::string_view text) {
  return fail("invalid version `" + std::string(text) + "`: " + std::string(problem));
}

// Reads one of the three numbers; leading zeros and overflow are refused.
Result<std::uint64_t> parseNumber(std::string_view digits, std::string_view what,
                                  std::string_view text) {
  // Reached by input such as "2..3", where the text between the two dots is empty and the minor
  // number is reported missing.
  if (digits.empty()) return versionFailure("missing " + std::string(what) + " number", text);
  if (!allDigits(digits)) {
    return versionFailure("unexpected character in " + std::string(what) + " number", text);
  }
  if (digits.size() > 1 && digits.front() == '0') {
    return versionFailure("leading zero in " + std::string(what) + " number", text);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The text is known to be digits only, so the one way to fail is a value above
  // 18446744073709551615.
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return versionFailure(std::string(what) + " number is too large", text);
  }
  return value;
}

// Splits a dot-separated identifier list, checking each identifier's characters.
Result<std::vector<std::string>> parseIdentifiers(std::string_view list, bool preRelease,
                                                  std::string_view text) {
  const std::string_view what = preRelease ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    // Runs once more after a trailing dot, so "rc." yields an empty last identifier and is
    // refused; an empty list, as in "1.0.0-", fails on the first round.
    const std::size_t dot = list.find('.', start);
    const std::string_view identifier =
        list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (identifier.empty()) {
      return versionFailure("empty identifier in " + std::string(what), text);
    }
    if (!std::all_of(identifier.begin(), identifier.end(), isIdentifierChar)) {
      return versionFailure("unexpected character in " + std::string(what), text);
    }
    // Only purely numeric pre-release identifiers are held to this: "0" and "0a" pass, "01" fails,
    // and build metadata may contain "007".
    if (preRelease && identifier.size() > 1 && identifier.front() == '0' && allDigits(identifier)) {
      return versionFailure("leading zero in numeric pre-release identifier", text);
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return identifiers;
}

// Numeric value comparison of two all-digit texts of any length.
std::strong_ordering compareDigits(std::string_view a, std::string_view b) {
  // Without leading zeros, the longer text is the larger number, and texts of equal length order
  // digit by digit. Nothing is converted to an integer, so no length can overflow. "0" and "000"
  // both shrink to an empty text and compare equal.
  const auto significant = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  const std::string_view x = significant(a);
  const std::string_view y = significant(b);
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

// Semantic Versioning §11: numeric below alphanumeric, numbers by value, others in ASCII order.
std::strong_ordering comparePreReleaseIdentifier(std::string_view a, std::string_view b) {
  const bool aNumeric = allDigits(a);
  const bool bNumeric = allDigits(b);
  // By value "2" ranks below "11", while plain text order would put it above.
  if (aNumeric && bNumeric) return compareDigits(a, b);
  if (aNumeric != bNumeric)
    return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// Build identifiers: equal numbers rank the one with more leading zeros higher, so that
// different spellings never compare equal.
std::strong_ordering compareBuildIdentifier(std::string_view a, std::string_view b) {
  const bool aNumeric = allDigits(a);
  const bool bNumeric = allDigits(b);
  if (aNumeric && bNumeric) {
    const auto byValue = compareDigits(a, b);
    // "07" and "7" have the same value, so the length decides and "07" ranks higher.
    return byValue != 0 ? byValue : a.size() <=> b.size();
  }
  if (aNumeric != bNumeric)
    return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// The first differing pair decides. If one list is the start of the other, the longer one ranks
// higher, so "alpha" is below "alpha.1". An empty list is therefore below any other, which puts
// 1.0.0 below 1.0.0+1.
template <typename Compare>
std::strong_ordering compareLists(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b, Compare compare) {
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto order = compare(a[i], b[i]);
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::string SemanticVersion::toString() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // The lead character goes in front of the first identifier only, so an empty list adds nothing,
  // not even a bare dash or plus.
  const auto append = [&text](char lead, const std::vector<std::string>& identifiers) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += identifiers[i];
    }
  };
  append('-', preRelease);
  append('+', build);
  return text;
}

Result<SemanticVersion> parseSemanticVersion(std::string_view text) {
  if (text.empty()) return versionFailure("empty string, expected a semver version", text);
  std::string_view rest = text;
  std::string_view buildText;
  std::string_view preText;
  // These flags keep "1.0.0-" apart from "1.0.0": both leave the pre-release text empty, but the
  // first must be refused.
  bool hasBuild = false;
  bool hasPre = false;
  // The plus has to be cut first, because build metadata may contain dashes: "1.0.0+a-b" has no
  // pre-release part.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    buildText = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    hasBuild = true;
  }
  // Only the first dash separates; later ones belong to an identifier, so "1.0.0-rc-1" has the
  // single pre-release identifier "rc-1".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    preText = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    hasPre = true;
  }

  SemanticVersion version;
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    // The next number is reported missing before the current one is examined: "1.2" lacks its
    // patch number, and "x" fails for a missing minor number, not for its letter.
    if (!last && dot == std::string_view::npos) {
      return versionFailure("missing " + std::string(kNames[i + 1]) + " number", text);
    }
    const std::string_view digits = last ? rest : rest.substr(0, dot);
    auto number = parseNumber(digits, kNames[i], text);
    if (!number) return number.failure();
    *parts[i] = *number;
    if (!last) rest = rest.substr(dot + 1);
  }
  if (hasPre) {
    auto identifiers = parseIdentifiers(preText, true, text);
    if (!identifiers) return identifiers.failure();
    version.preRelease = std::move(identifiers).value();
  }
  if (hasBuild) {
    auto identifiers = parseIdentifiers(buildText, false, text);
    if (!identifiers) return identifiers.failure();
    version.build = std::move(identifiers).value();
  }
  return version;
}

std::strong_ordering compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // A release ranks above any of its pre-releases.
  if (a.preRelease.empty() != b.preRelease.empty()) {
    return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Two releases both have empty lists here, compare equal and fall through to the build metadata.
  if (const auto order = compareLists(a.preRelease, b.preRelease, comparePreReleaseIdentifier);
      order != 0) {
    return order;
  }
  // Build metadata counts in this order, so 1.0.0+2 is newer than 1.0.0+1 and a check would offer
  // it as an update.
  return compareLists(a.build, b.build, compareBuildIdentifier);
}

}  // namespace quillet::update
