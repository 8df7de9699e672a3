#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "bpe_encoder.h"

namespace quillet::tokenizer::testing {

// The committed cl100k_base rank table text.
inline const std::string& cl100kRankText() {
  static const std::string text = [] {
    std::ifstream file(QUILLET_RANK_TABLE_PATH, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  return text;
}

// One cl100k_base encoder shared by every test of the process, built from the committed table.
inline const BpeEncoder& cl100k() {
  static const BpeEncoder encoder = getEncoding(kCl100kBase, cl100kRankText()).value();
  return encoder;
}

// The ids of `text`, which must hold no special token.
inline std::vector<uint32_t> idsOf(std::string_view text) {
  std::vector<uint32_t> ids;
  cl100k().encode(text, ids).value();
  return ids;
}

}  // namespace quillet::tokenizer::testing
