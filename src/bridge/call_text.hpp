#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillet::bridge {

// How deeply one argument may nest (an argument that is a plain value has depth 0, an array of
// values depth 1). The interface's own arguments nest once at most; the bound keeps every
// recursive walk of a call's JSON (copying, comparing, writing out) far from the stack's end.
inline constexpr std::size_t kMaxArgumentDepth = 64;

// A call as the document sent it: the command's name and its arguments.
struct CallText {
  std::string name;
  nlohmann::json args;
};

// Why a call text was refused.
struct CallTextError {
  std::string message;
};

/// Reads the document's call text {"cmd": name, "args": object}. Nothing nested deeper than
/// the bound is ever built, however deep the text goes; such an argument refuses the call with
/// a text naming the command and the argument. Lone UTF-16 surrogates written as escapes read
/// as U+FFFD.
std::variant<CallText, CallTextError> readCallText(std::string_view payload);

/// The refusal for arguments of `command` that nest deeper than kMaxArgumentDepth, naming the
/// first such argument; none when every argument is within the bound. Walks without recursion.
std::optional<std::string> tooDeeplyNestedArgument(const std::string& command,
                                                   const nlohmann::json& args);

}  // namespace quillet::bridge
