// Native throughput of the token counter, for bench/tokenizer/run.mjs (which prints it next to
// the WebAssembly build and the peers on the same texts). Never run as a test.
// Usage: tokenizer_bench TEXT_FILE...   prints "<file> <MB/s> <tokens>" per file, then
// "ready <ms>" for building the encoder from the rank table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bpe_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each text runs for at least kMinimumSeconds in each of kRounds rounds; the best round counts,
// as in run.mjs.
constexpr double kMinimumSeconds = 0.5;
constexpr int kRounds = 3;
constexpr double kBytesPerMegabyte = 1e6;

std::string readFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rankText = readFile(QUILLET_RANK_TABLE_PATH);
  const Clock::time_point buildStart = Clock::now();
  auto encoder = quillet::tokenizer::getEncoding(quillet::tokenizer::kCl100kBase, rankText);
  const double buildSeconds = secondsSince(buildStart);
  if (!encoder.ok()) {
    std::fprintf(stderr, "%s\n", encoder.error().c_str());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string text = readFile(argv[i]);
    // Kept across the repeats, as the interface's session keeps it.
    quillet::tokenizer::PieceMemo memo;
    size_t tokens = 0;
    double megabytesPerSecond = 0;
    for (int round = 0; round < kRounds; ++round) {
      size_t repeats = 0;
      const Clock::time_point start = Clock::now();
      double elapsed = 0;
      do {
        const auto count = encoder.value().countTokens(text, memo);
        if (!count.ok()) {
          std::fprintf(stderr, "%s: %s\n", argv[i], count.error().c_str());
          return 1;
        }
        tokens = count.value();
        ++repeats;
        elapsed = secondsSince(start);
      } while (elapsed < kMinimumSeconds);
      megabytesPerSecond = std::max(
          megabytesPerSecond, double(text.size()) * double(repeats) / elapsed / kBytesPerMegabyte);
    }
    std::printf("%s %.2f %zu\n", argv[i], megabytesPerSecond, tokens);
  }
  std::printf("ready %.2f\n", buildSeconds * 1000);
  return 0;
}
