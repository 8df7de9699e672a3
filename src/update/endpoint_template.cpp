/*
 * Fills in an endpoint text by making one left-to-right replacement pass over the whole text for
 * each spelling in a fixed table.
 */
#include "update/endpoint_template.hpp"

#include <array>
#include <utility>

namespace quillet::update {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Searching resumes after the inserted value, so a value that contains the searched name is
    // not expanded again, which would never end.
    position += to.size();
  }
}

}  // namespace

std::string substituteEndpointVariables(std::string text, const EndpointVariables& values) {
  // A URL parser may percent-encode the braces, so both spellings are replaced.
  const std::array<std::pair<std::string_view, const std::string*>, 6> kVariables = {{
      {"%7B%7Bcurrent_version%7D%7D", &values.currentVersion},
      {"%7B%7Btarget%7D%7D", &values.target},
      {"%7B%7Barch%7D%7D", &values.arch},
      {"{{current_version}}", &values.currentVersion},
      {"{{target}}", &values.target},
      {"{{arch}}", &values.arch},
  }};
  for (const auto& [name, value] : kVariables) replaceAll(text, name, *value);
  return text;
}

}  // namespace quillet::update
