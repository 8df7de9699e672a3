/*
 * Picks the locale name that governs times of day and turns it into a BCP 47 tag. Both steps work
 * only on the strings they are handed and never read the environment themselves. With no variable
 * set, the first yields "C", which the second maps to a 24-hour English tag, while a malformed
 * name comes out as nullopt.
 */
#include "config/time_locale.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillet::config {
namespace {

// Modifiers that name a script; any other (euro, valencia, …) says nothing about times of day.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScriptModifiers{{
    {"latin", "Latn"},
    {"cyrillic", "Cyrl"},
    {"devanagari", "Deva"},
}};

// The POSIX locale's clock is %H:%M: English words, 24 hours.
constexpr std::string_view kPosixLocaleTag = "en-US-u-hc-h23";

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// Empty text needs its own test, since std::all_of accepts an empty range.
bool allOf(std::string_view text, bool (*accepts)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), accepts);
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The result points into the chosen argument, so that string must outlive it.
std::string_view timeLocaleName(const char* lcAll, const char* lcTime, const char* lang) {
  for (const char* value : {lcAll, lcTime, lang}) {
    if (isSet(value)) return value;
  }
  return "C";
}

std::optional<std::string> languageTagOf(std::string_view posixName) {
  std::string_view modifier;
  // The modifier goes first, then the codeset: "de_DE.UTF-8@euro" leaves "de_DE".
  if (const auto at = posixName.find('@'); at != std::string_view::npos) {
    modifier = posixName.substr(at + 1);
    posixName = posixName.substr(0, at);
  }
  if (const auto dot = posixName.find('.'); dot != std::string_view::npos) {
    posixName = posixName.substr(0, dot);
  }
  // The codeset is already gone, so "C.UTF-8" matches too.
  if (posixName == "C" || posixName == "POSIX") return std::string(kPosixLocaleTag);
  std::string_view language = posixName;
  std::string_view territory;
  if (const auto underscore = posixName.find('_'); underscore != std::string_view::npos) {
    language = posixName.substr(0, underscore);
    territory = posixName.substr(underscore + 1);
  }
  if (language.size() < 2 || language.size() > 3 || !allOf(language, isLetter)) return {};
  // Three digits are a numeric region, as in "es_419"; a bare trailing underscore passes as no
  // territory.
  const bool territoryValid = territory.empty() ||
                              (territory.size() == 2 && allOf(territory, isLetter)) ||
                              (territory.size() == 3 && allOf(territory, isDigit));
  if (!territoryValid) return {};

  std::string tag;
  // Setting bit 0x20 lowercases ASCII letters, which the checks above guarantee.
  for (char c : language) tag += static_cast<char>(c | 0x20);
  for (const auto& [name, script] : kScriptModifiers) {
    if (modifier == name) tag.append("-").append(script);
  }
  if (!territory.empty()) {
    tag += '-';
    // Digits skip the mask, which would turn '4' (0x34) into 0x14.
    for (char c : territory) tag += isLetter(c) ? static_cast<char>(c & ~0x20) : c;
  }
  return tag;
}

}  // namespace quillet::config
