#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillet::tokenizer {

// A special-token text and its id.
struct SpecialToken {
  std::string_view text;
  uint32_t id;
};

// The special tokens of cl100k_base.
inline constexpr SpecialToken kCl100kSpecialTokens[] = {
    {"<|endoftext|>", 100257},  {"<|fim_prefix|>", 100258},  {"<|fim_middle|>", 100259},
    {"<|fim_suffix|>", 100260}, {"<|endofprompt|>", 100276},
};

// The special token that occurs leftmost in `text` (exact, case-sensitive), if any.
std::optional<SpecialToken> findFirstSpecialToken(std::string_view text,
                                                  std::span<const SpecialToken> tokens);

}  // namespace quillet::tokenizer
