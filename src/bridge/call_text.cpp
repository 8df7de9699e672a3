#include "bridge/call_text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/surrogate_escapes.hpp"

namespace quillet::bridge {
namespace {

using nlohmann::json;

constexpr std::string_view kMalformedCall =
    "invalid command call: expected {\"cmd\": name, \"args\": object}";
constexpr std::string_view kNameKey = "cmd";
constexpr std::string_view kArgumentsKey = "args";

// The parser counts the call object itself as depth 0, "args" as 1 and each argument as 2, so
// an argument's own containers sit at 2, 3, ... for its nesting levels 1, 2, ...
constexpr int kArgumentParseDepth = 2;
constexpr int kDeepestKeptContainer = kArgumentParseDepth + static_cast<int>(kMaxArgumentDepth) - 1;

std::string tooDeepText(const std::string& command, const std::optional<std::string>& argument) {
  const std::string bound = std::to_string(kMaxArgumentDepth);
  if (!argument) {
    return "invalid args for command `" + command + "`: nested deeper than " + bound + " levels";
  }
  return "invalid args `" + *argument + "` for command `" + command + "`: nested deeper than " +
         bound + " levels";
}

// Where the parse first met a container past the bound.
struct TooDeep {
  std::string topKey;
  std::optional<std::string> argument;
};

}  // namespace

std::variant<CallText, CallTextError> readCallText(std::string_view payload) {
  const std::string text = replaceLoneSurrogateEscapes(payload);
  std::string topKey;
  std::optional<std::string> argument;
  std::optional<TooDeep> tooDeep;
  // nlohmann's parser keeps its own nesting on the heap; this callback keeps it from building
  // (and later copying and freeing, both recursively) anything past the bound. Containers
  // below a discarded one are not built either.
  const json::parser_callback_t bound = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key) {
      if (depth == 1) topKey = parsed.get<std::string>(), argument.reset();
      if (depth == kArgumentParseDepth && topKey == kArgumentsKey) {
        argument = parsed.get<std::string>();
      }
      return true;
    }
    const bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth > kDeepestKeptContainer) {
      if (!tooDeep) tooDeep = TooDeep{topKey, argument};
      return false;
    }
    return true;
  };
  json message = json::parse(text, bound, /*allow_exceptions=*/false);
  const auto name = message.is_object() ? message.find(kNameKey) : message.end();
  if (!message.is_object() || name == message.end() || !name->is_string()) {
    return CallTextError{std::string(kMalformedCall)};
  }
  CallText call{name->get<std::string>(), json::object()};
  if (tooDeep && tooDeep->topKey == kArgumentsKey) {
    return CallTextError{tooDeepText(call.name, tooDeep->argument)};
  }
  if (const auto args = message.find(kArgumentsKey); args != message.end()) {
    call.args = std::move(*args);
  }
  return call;
}

std::optional<std::string> tooDeeplyNestedArgument(const std::string& command, const json& args) {
  if (!args.is_structured()) return std::nullopt;
  // Each argument's own depth, walked with an explicit stack.
  struct Pending {
    const json* value;
    std::size_t depth;
  };
  const auto deepest = [](const json& root) {
    std::size_t found = 0;
    std::vector<Pending> stack{{&root, 0}};
    while (!stack.empty()) {
      const Pending next = stack.back();
      stack.pop_back();
      if (!next.value->is_structured()) continue;
      const std::size_t inner = next.depth + 1;
      if (inner > kMaxArgumentDepth) return inner;
      found = std::max(found, inner);
      for (const json& child : *next.value) stack.push_back({&child, inner});
    }
    return found;
  };
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) {
      if (deepest(value) > kMaxArgumentDepth) return tooDeepText(command, key);
    }
    return std::nullopt;
  }
  for (const json& value : args) {
    if (deepest(value) > kMaxArgumentDepth) return tooDeepText(command, std::nullopt);
  }
  return std::nullopt;
}

}  // namespace quillet::bridge
