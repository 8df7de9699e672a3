// Cost of storing one streamed chunk: `splice(n-1, 1, [answer])` on the last row of a stored
// conversation of about 20 MB against one of about 10 KB, the same answer growing chunk by
// chunk in both. Prints the median per chunk and the ratio; the per-chunk cost must not grow
// with the conversation.
//
//   build/store_bench [chunks]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store_database.hpp"

namespace {

using quillet::store::StoreDatabase;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kEntryBytes = 2000;
constexpr std::size_t kLargeBytes = 20'000'000;
constexpr std::size_t kSmallBytes = 10'000;
constexpr std::size_t kChunkBytes = 24;

std::string entryText(std::size_t index, std::size_t bytes) {
  std::string body = "{\"role\":\"user\",\"content\":\"" + std::to_string(index) + " ";
  body.resize(bytes - 2, 'w');
  return body + "\"}";
}

// Median microseconds of one chunk's splice on a conversation of about `bytes`.
double medianChunkMicros(const std::filesystem::path& dir, std::size_t bytes, int chunks) {
  const std::filesystem::path file = dir / (std::to_string(bytes) + ".sqlite3");
  StoreDatabase database(file, {});
  std::vector<std::string> entries;
  for (std::size_t i = 0; i * kEntryBytes < bytes; ++i)
    entries.push_back(entryText(i, kEntryBytes));
  entries.push_back(R"({"role":"assistant","content":""})");
  if (database.splice(0, 0, entries)) std::abort();

  const double last = static_cast<double>(entries.size() - 1);
  std::string answer;
  std::vector<double> micros;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    answer.append(kChunkBytes, 'a');
    const std::string entry = R"({"role":"assistant","content":")" + answer + "\"}";
    const auto start = Clock::now();
    if (database.splice(last, 1, {entry})) std::abort();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  return micros[micros.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int chunks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::filesystem::path dir = pattern;

  const double small = medianChunkMicros(dir, kSmallBytes, chunks);
  const double large = medianChunkMicros(dir, kLargeBytes, chunks);
  std::printf("store.splice of the last row, median of %d chunks\n", chunks);
  std::printf("  10 KB conversation: %8.1f us\n", small);
  std::printf("  20 MB conversation: %8.1f us\n", large);
  std::printf("  ratio 20 MB / 10 KB: %.2f\n", large / small);
  std::filesystem::remove_all(dir);
  return 0;
}
