#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::bridge {

// The script world the host's message handler lives in. The document's own scripts run in
// the page's world and never see it.
inline constexpr std::string_view kHostScriptWorld = "quillet";

// Where an injected script runs.
enum class ScriptWorld {
  kPage,  // the document's own world, where window.__QUILLET__ is defined
  kHost,  // kHostScriptWorld
};

struct InjectedScript {
  std::string source;
  ScriptWorld world;
};

/// The scripts the host injects into the top document of its own origin before the document's
/// own scripts, in order. `metadataLiteral` is the window metadata as a JavaScript literal.
std::vector<InjectedScript> injectedScripts(std::string_view metadataLiteral);

/// The script, run in the host's world, that sends `message` to the document's channel
/// `channelId` over the bridge's port.
std::string channelMessageScript(std::uint64_t channelId, const nlohmann::json& message);

}  // namespace quillet::bridge
