#include "bridge/injected_scripts.hpp"

namespace quillet::bridge {

// Defined in sources generated from the .js files at build time.
extern const std::string_view kBridgeScript;

std::vector<std::string> injectedScripts(std::string_view metadataLiteral) {
  // The bridge script is a function of the window metadata.
  std::string bridge = "(" + std::string(kBridgeScript) + ")(" + std::string(metadataLiteral) +
                       ");";
  return {std::move(bridge)};
}

}  // namespace quillet::bridge
