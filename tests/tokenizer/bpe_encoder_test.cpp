/*
 * Checks the cl100k_base encoder against fixed token ids. One encoder, shared through the fixture,
 * is run over short edge cases, texts holding special tokens and megabyte runs of a single byte.
 * Counting and encoding are checked together, since they must agree on the number of tokens and on
 * the error; the last test covers the lookup by name.
 */
#include "bpe_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl100k_fixture.h"

namespace quillet::tokenizer {
namespace {

using testing::cl100k;
using testing::cl100kRankText;
using testing::idsOf;

struct EncodeCase {
  const char* label;
  std::string text;
  std::vector<uint32_t> ids;
};

TEST(BpeEncoderTest, EncodesThePublishedExamplesAndEdgeCases) {
  // `1234567` is cut into 123, 456 and 7, hence three ids. In the last two rows the literal is
  // split before `b`, which is a hex digit and would otherwise be read as part of the escape.
  const std::vector<EncodeCase> cases = {
      {"empty", "", {}},
      {"one word", "hello", {15339}},
      {"two words", "Hello world", {9906, 1917}},
      {"punctuation", "Hello, world!", {9906, 11, 1917, 0}},
      {"digits in threes from the left", "1234567", {4513, 10961, 22}},
      {"contraction", "don't", {15357, 956}},
      {"indented word", "    indented", {262, 1280, 16243}},
      {"blank line", "a\n\nb", {64, 271, 65}},
      {"sentence",
       "The quick brown fox jumps over the lazy dog.",
       {791, 4062, 14198, 39935, 35308, 927, 279, 16053, 5679, 13}},
      {"unfinished special token is text", "<|endoftext", {27, 91, 8862, 728, 428}},
      {"upper-case contractions", "WE'LL SEE'S", {12739, 6, 4178, 27195, 13575}},
      {"CR LF after punctuation", "end.\r\nnext", {408, 3304, 3684}},
      {"CR LF runs as whitespace", "a \r\n\r\n b", {64, 24226, 293}},
      {"Cyrillic word joins its space", "a \xD0\xBC\xD0\xB8\xD1\x80", {64, 11562, 78746}},
      {"Chinese word joins its space", "a \xE4\xB8\xAD\xE6\x96\x87", {64, 73958, 17161}},
      {"lone surrogate as U+FFFD",
       "a\xED\xA0\x80"
       "b",
       {64, 5809, 65}},
      {"invalid byte as U+FFFD",
       "a\xFF"
       "b",
       {64, 5809, 65}},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(idsOf(c.text), c.ids) << c.label;
    EXPECT_EQ(cl100k().countTokens(c.text).value(), c.ids.size()) << c.label;
  }
}

struct SpecialCase {
  const char* label;
  std::string text;
  const char* named;
};

TEST(BpeEncoderTest, RefusesTextsHoldingASpecialTokenNamingTheLeftmost) {
  const std::vector<SpecialCase> cases = {
      {"at the start", "<|endoftext|> and more", "<|endoftext|>"},
      {"in a sentence", "Please stop <|endofprompt|> here.", "<|endofprompt|>"},
      {"at the end", "trailing <|fim_middle|>", "<|fim_middle|>"},
      {"leftmost of two", "a <|fim_suffix|> b <|endoftext|>", "<|fim_suffix|>"},
      {"overlapping a partial one", "<|endoftext<|endoftext|>", "<|endoftext|>"},
      {"prefix token", "x<|fim_prefix|>", "<|fim_prefix|>"},
  };
  // `named` is the token the error must quote. In the overlapping row the first `<|endoftext` is
  // never closed, so the search has to go on and find the complete token after it.
  for (const SpecialCase& c : cases) {
    const std::string expected =
        std::string("The text contains a special token that is not allowed: ") + c.named;
    const Result<size_t> count = cl100k().countTokens(c.text);
    ASSERT_FALSE(count.ok()) << c.label;
    EXPECT_EQ(count.error(), expected) << c.label;
    // The 7 is there beforehand to show that a refused text leaves the caller's vector as it was.
    std::vector<uint32_t> ids = {7};
    const Result<size_t> encoded = cl100k().encode(c.text, ids);
    ASSERT_FALSE(encoded.ok()) << c.label;
    EXPECT_EQ(encoded.error(), expected) << c.label;
    EXPECT_EQ(ids, std::vector<uint32_t>{7}) << c.label;
  }
  // Special tokens are matched exactly, so other letter case or inner spaces make ordinary text.
  EXPECT_TRUE(cl100k().countTokens("<|ENDOFTEXT|> <| endoftext |>").ok());
}

TEST(BpeEncoderTest, EncodesMegabyteSinglePieceRunsExactly) {
  // Each run is one piece of a megabyte, far beyond what the quadratic rule could merge here.
  // A run of 2^k equal bytes merges into equal tokens: 8 exclamation marks or 128 spaces each.
  constexpr size_t kMegabyte = size_t{1} << 20;
  struct RunCase {
    char byte;
    uint32_t id;
    size_t bytesPerToken;
  };
  // The expected lengths are 1048576 / 8 = 131072 ids for the exclamation marks and 1048576 / 128
  // = 8192 for the spaces.
  for (const RunCase& run : {RunCase{'!', 51767, 8}, RunCase{' ', 58040, 128}}) {
    const std::vector<uint32_t> ids = idsOf(std::string(kMegabyte, run.byte));
    EXPECT_EQ(ids, std::vector<uint32_t>(kMegabyte / run.bytesPerToken, run.id)) << run.byte;
  }
}

TEST(BpeEncoderTest, GetEncodingKnowsOnlyCl100kBase) {
  for (const char* name : {"p50k_base", "o200k_base", "", "CL100K_BASE"}) {
    // The rank text is the valid one, so only the name can be the cause of the error; the match is
    // case-sensitive.
    const Result<BpeEncoder> encoder = getEncoding(name, cl100kRankText());
    ASSERT_FALSE(encoder.ok()) << name;
    EXPECT_EQ(encoder.error(), "Unknown encoding") << name;
  }
}

}  // namespace
}  // namespace quillet::tokenizer
