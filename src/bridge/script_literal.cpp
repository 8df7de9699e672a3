#include "bridge/script_literal.hpp"

#include <string_view>

namespace quillet::bridge {

std::string javascriptLiteral(const nlohmann::json& value) {
  // JSON is a JavaScript expression except that older engines end a string at U+2028/U+2029;
  // invalid UTF-8 in a text becomes U+FFFD rather than an exception.
  const std::string json = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const std::string_view rest(json.data() + i, json.size() - i);
    if (rest.starts_with("\xE2\x80\xA8")) {
      out += "\\u2028", i += 2;
    } else if (rest.starts_with("\xE2\x80\xA9")) {
      out += "\\u2029", i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace quillet::bridge
