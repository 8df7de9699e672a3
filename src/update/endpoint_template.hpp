#pragma once

#include <string>
#include <string_view>

namespace quillet::update {

// The values an endpoint URL may name through its template variables.
struct EndpointVariables {
  std::string currentVersion;
  std::string target;
  std::string arch;
};

/// Replaces the template variables of a normalised endpoint text, in their percent-encoded
/// spelling first and then as written, by the running program's values.
std::string substituteEndpointVariables(std::string text, const EndpointVariables& values);

}  // namespace quillet::update
