#include "bridge/injected_scripts.hpp"

namespace quillet::bridge {

// Defined in sources generated from the .js files at build time.
extern const std::string_view kBridgeScript;
extern const std::string_view kDragRegionScript;
extern const std::string_view kLinkInterceptorScript;

std::vector<std::string> injectedScripts(std::string_view metadataLiteral) {
  // The bridge script is a function of the window metadata.
  std::string bridge =
      "(" + std::string(kBridgeScript) + ")(" + std::string(metadataLiteral) + ");";
  // The others reach the host through the bridge, so they follow it.
  return {std::move(bridge), std::string(kDragRegionScript), std::string(kLinkInterceptorScript)};
}

}  // namespace quillet::bridge
