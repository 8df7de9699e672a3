#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quillet::bridge {

/// `value` as a JavaScript expression that evaluates to exactly that value and can execute
/// nothing, whatever texts it holds. Every host → document string goes through here.
std::string javascriptLiteral(const nlohmann::json& value);

}  // namespace quillet::bridge
