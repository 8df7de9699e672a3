// Writes a stored conversation of N entries (default 1,000) into a settings database, through
// the store's own code, so the benchmarks can start the program with it:
//   seed_conversation DATABASE_FILE [ENTRIES [ANSWER_CHARS]]
//   seed_conversation --json [ENTRIES [ANSWER_CHARS]]    (prints the entries as a JSON list)
// Questions and Markdown answers alternate; the answers carry the headings, lists, tables and
// code blocks a real conversation has, about 1,100 characters each, or as many steps of that
// kind as reach ANSWER_CHARS.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_database.hpp"

namespace {

std::string step(int n, int part) {
  const std::string heading =
      "## Step " + std::to_string(n) + (part > 1 ? ", part " + std::to_string(part) : "");
  std::string text = heading + "\n\nHere is how to go about it, in order:\n\n";
  for (int item = 1; item <= 4; ++item) {
    text += std::to_string(item) + ". Check the **input** of stage " + std::to_string(item) +
            " and keep `value_" + std::to_string(item) + "` within its bounds.\n";
  }
  text +=
      "\n```python\ndef stage(values):\n    total = 0\n    for value in values:\n"
      "        total += value * " +
      std::to_string(n % 7 + 2) + "\n    return total\n```\n\n";
  if (n % 3 == 0) {
    text +=
        "| option | effect |\n|---|---|\n| `fast` | fewer checks |\n| `safe` | every check |\n\n";
  }
  text +=
      "A longer paragraph follows, since answers are mostly prose: the function above walks "
      "the list once, so its cost grows with the length of the input, and the memory it "
      "needs stays the same however long that list is. See [the guide](https://example.com/"
      "guide) for the details, and *measure* before changing anything.\n";
  return text;
}

std::string answer(int n, std::size_t minChars) {
  std::string text = step(n, 1);
  for (int part = 2; text.size() < minChars; ++part) text += "\n" + step(n, part);
  return text;
}

// The entries, each as its JSON text.
std::vector<std::string> conversation(int count, std::size_t answerChars) {
  const long long start = 1700000000000LL;
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    const bool asked = i % 2 == 0;
    nlohmann::json entry = {
        {"created", start + i * 60000LL},
        {"model", asked ? "gpt-3.5-turbo" : "gpt-3.5-turbo-0613"},
        {"role", asked ? "user" : "assistant"},
        {"content", asked ? "How do I handle case " + std::to_string(i / 2) +
                                " of the data import without losing rows?"
                          : answer(i / 2, answerChars)},
        {"state", "done"},
        {"tokenCount", asked ? 16 : 380},
        {"tokenCost", asked ? 0.000024 : 0.00076},
    };
    if (!asked) entry["id"] = "chatcmpl-bench" + std::to_string(i);
    entries.push_back(entry.dump());
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: seed_conversation DATABASE_FILE|--json [ENTRIES [ANSWER_CHARS]]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  const std::size_t answerChars = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  const std::vector<std::string> entries = conversation(count, answerChars);

  if (std::string_view(argv[1]) == "--json") {
    std::string list = "[";
    for (const std::string& entry : entries) {
      if (list.size() > 1) list += ',';
      list += entry;
    }
    list += "]\n";
    std::fwrite(list.data(), 1, list.size(), stdout);
    return 0;
  }

  quillet::store::StoreDatabase database(argv[1], nullptr);
  if (auto failure = database.splice(0, 0, entries)) {
    std::fprintf(stderr, "seed_conversation: %s\n", failure->message.c_str());
    return 1;
  }
  const nlohmann::json stats = {{"token", 198000}, {"cost", 0.3920}};
  if (auto failure = database.set("stats", stats.dump())) {
    std::fprintf(stderr, "seed_conversation: %s\n", failure->message.c_str());
    return 1;
  }
  return 0;
}
