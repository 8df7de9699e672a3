#include "bridge/injected_scripts.hpp"

#include "bridge/script_literal.hpp"

namespace quillet::bridge {

// Defined in sources generated from the .js files at build time.
extern const std::string_view kBridgeScript;
extern const std::string_view kHostPortScript;
extern const std::string_view kDragRegionScript;
extern const std::string_view kLinkInterceptorScript;

namespace {

// Marks the one window message that carries the bridge's port. It only has to differ from
// what the document posts for its own reasons: the port is taken from the first message
// posted by this window itself, before any script of the document has run.
constexpr std::string_view kPortTag = "quillet:bridge-port";

}  // namespace

std::vector<InjectedScript> injectedScripts(std::string_view metadataLiteral) {
  const std::string tag = javascriptLiteral(std::string(kPortTag));
  std::string bridge =
      "(" + std::string(kBridgeScript) + ")(" + std::string(metadataLiteral) + ", " + tag + ");";
  std::string hostPort = "(" + std::string(kHostPortScript) + ")(" + tag + ");";
  // The others reach the host through the bridge, so they follow it.
  return {{std::move(bridge), ScriptWorld::kPage},
          {std::move(hostPort), ScriptWorld::kHost},
          {std::string(kDragRegionScript), ScriptWorld::kPage},
          {std::string(kLinkInterceptorScript), ScriptWorld::kPage}};
}

std::string channelMessageScript(std::uint64_t channelId, const nlohmann::json& message) {
  return "globalThis.__quilletChannelMessage(" + std::to_string(channelId) + ", " +
         javascriptLiteral(message) + ");";
}

}  // namespace quillet::bridge
