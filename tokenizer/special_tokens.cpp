#include "special_tokens.h"

#include <cstring>

namespace quillet::tokenizer {

std::optional<SpecialToken> findFirstSpecialToken(std::string_view text,
                                                  std::span<const SpecialToken> tokens) {
  // Every special token opens with '<', which memchr finds far faster than a search per token;
  // at each '<' the tokens are tried in turn, so the first hit is the leftmost.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (p == nullptr) break;
    const std::string_view rest(p, size_t(end - p));
    for (const SpecialToken& token : tokens) {
      if (rest.starts_with(token.text)) return token;
    }
  }
  return std::nullopt;
}

}  // namespace quillet::tokenizer
