/*
 * Checks the settings store against real files: values kept as raw text, the token turned away,
 * and messages held either as one text or as a row for each entry. Whole values go in through set,
 * edits to the list through splice, and load gives both back as text for comparison. A StoreStatus
 * is true when it carries a failure, so ASSERT_FALSE around a write means that it succeeded.
 */
#include "store/store_database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace quillet::store {
namespace {

using testing::ScratchDir;
using testing::valueOf;

// 2^53 - 1, far more than any list here holds, so as a delete count it reaches to the end of the
// list.
constexpr double kWholeList = 9007199254740991.0;

// The text load should give for these entries: bare commas and no spaces, so 7 and 8 become [7,8]
// and no entries become [].
std::string joined(const std::vector<std::string>& entries) {
  std::string text = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
  return text + "]";
}

// Runs SQL on the file from a second connection, as another program would.
void runSql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  // A failed assertion here returns from this helper only; the calling test goes on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(StoreDatabase, KeepsEveryValueTextByteForByteAcrossReopening) {
  ScratchDir dir;
  // The final comparison covers order as well: keys must come back as first written, not sorted.
  // The NUL case passes its lengths, since a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"_org", R"("")"},                                 // the JSON text of an empty string
      {"openai_base_url", ""},                           // zero length: the document's absent
      {"model", "undefined"},                            // no value at all
      {"system_prompt", "not JSON {"},                   // text that does not parse
      {"useShiftKey", R"("\ud83d")"},                    // a lone surrogate escape
      {"stats", R"({"token":9,"cost":0.000009})"},       // numbers in the document's form
      {"temperature", "0.30000000000000004"},            // shortest form, kept as written
      {"messages", "[{\"a\":\"\\u\"]"},                  // a lone \u, not JSON
      {"odd key \"'; DROP TABLE value_texts; --", "1"},  // keys are outside input too
      {std::string("nul\0byte", 8), std::string("a\0b", 3)},
      {"unicode", "\"日本語 🎉\""},
  };
  {
    // The scope closes this holder first; a second one would be refused while it is open.
    StoreDatabase database(dir.database(), {});
    for (const auto& [key, value] : cases) ASSERT_FALSE(database.set(key, value)) << key;
  }
  StoreDatabase reopened(dir.database(), {});
  const LoadOutcome loaded = reopened.load();
  ASSERT_FALSE(loaded.failure);
  EXPECT_EQ(loaded.values, cases);
}

TEST(StoreDatabase, RemovingAKeyAndReplacingItKeepsOneValue) {
  ScratchDir dir;
  StoreDatabase database(dir.database(), {});
  ASSERT_FALSE(database.set("model", R"("gpt-4")"));
  ASSERT_FALSE(database.set("model", R"("gpt-3.5-turbo")"));
  EXPECT_EQ(valueOf(database.load().values, "model"), R"("gpt-3.5-turbo")");
  ASSERT_FALSE(database.set("model", std::nullopt));
  // Removing a key that was never stored is a success, not an error.
  ASSERT_FALSE(database.set("never-written", std::nullopt));
  EXPECT_TRUE(database.load().values.empty());
}

TEST(StoreDatabase, RefusesToKeepTheTokenButRemovesOneLeftBehind) {
  ScratchDir dir;
  StoreDatabase database(dir.database(), {});
  const StoreStatus refused = database.set("_token", R"("sk-secret")");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find("credential store"), std::string::npos);
  // The message may say where the token belongs but must not repeat its text.
  EXPECT_EQ(refused->message.find("sk-secret"), std::string::npos);
  EXPECT_EQ(valueOf(database.load().values, "_token"), "<absent>");

  // Since set refuses the token, the row is planted over a plain SQLite connection, which the
  // store's own lock does not stop. A load then shows it until it is removed.
  runSql(dir.database(), R"(INSERT INTO value_texts VALUES ('_token', '"sk-old"'))");
  EXPECT_EQ(valueOf(database.load().values, "_token"), R"("sk-old")");
  ASSERT_FALSE(database.set("_token", std::nullopt));
  EXPECT_EQ(valueOf(database.load().values, "_token"), "<absent>");
}

// Every splice must leave the rows equal to Array.prototype.splice on the same list.
TEST(StoreDatabase, SplicesMatchArraySpliceOverManyRandomEdits) {
  ScratchDir dir;
  StoreDatabase database(dir.database(), {});
  std::vector<std::string> model;
  // The fixed seed repeats the same edits with the same standard library, so a failing round can
  // be run again.
  std::mt19937 random(20240501);
  int counter = 0;
  for (int round = 0; round < 400; ++round) {
    const int length = static_cast<int>(model.size());
    // The ranges go two places past either end and below zero deletions, so that the clamping is
    // tested too.
    const int start = std::uniform_int_distribution<int>(-length - 2, length + 2)(random);
    const int deleteCount = std::uniform_int_distribution<int>(-1, 3)(random);
    std::vector<std::string> entries(std::uniform_int_distribution<int>(0, 3)(random));
    // The comma and bracket inside the string would break any splitting on bare punctuation, and
    // the counter makes each entry distinct, so a misplaced row shows.
    for (auto& entry : entries) entry = R"({"n":)" + std::to_string(counter++) + R"(,"t":"a,]"})";
    ASSERT_FALSE(database.splice(start, deleteCount, entries)) << round;

    // With five entries, start -2 gives first 3, and a delete count of 3 is cut to the 2 that
    // remain. Start -7 becomes 0, and start 7 becomes 5, where nothing is left to delete.
    int first = start < 0 ? std::max(length + start, 0) : std::min(start, length);
    int removed = std::clamp(deleteCount, 0, length - first);
    model.erase(model.begin() + first, model.begin() + first + removed);
    model.insert(model.begin() + first, entries.begin(), entries.end());
    ASSERT_EQ(valueOf(database.load().values, "messages"), joined(model)) << round;
  }
}

TEST(StoreDatabase, AStreamedChunkRewritesOneRowWhateverTheLength) {
  ScratchDir dir;
  StoreDatabase database(dir.database(), {});
  for (const std::size_t length : {2u, 3000u}) {
    // Deleting the whole list clears the 3 rows that the first pass leaves behind.
    ASSERT_FALSE(database.splice(0, kWholeList, std::vector<std::string>(length, R"("old")")));
    const std::int64_t before = database.changedRows();
    // Replacing the last entry must count as one changed row, not as a deletion plus an insertion.
    // The counter is a running total, so only its difference matters.
    ASSERT_FALSE(database.splice(static_cast<double>(length - 1), 1, {R"("chunk")"}));
    EXPECT_EQ(database.changedRows() - before, 1) << length << " rows";
    const std::int64_t beforeAppend = database.changedRows();
    ASSERT_FALSE(database.splice(static_cast<double>(length), 0, {R"("new")"}));
    EXPECT_EQ(database.changedRows() - beforeAppend, 1) << length << " rows";
  }
}

TEST(StoreDatabase, MessagesKeptAsOneTextBecomeRowsOnlyWhenTheWholeListIsReplaced) {
  ScratchDir dir;
  StoreDatabase database(dir.database(), {});
  ASSERT_FALSE(database.splice(0, 0, {"1", "2"}));
  ASSERT_FALSE(database.set("messages", "[1,2,3]"));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "[1,2,3]");

  // Each pair would leave at least one of the three entries in place: {2, 1} takes only the last,
  // and {1, kWholeList} keeps the first. Such a splice is refused and the text stays as it was.
  const struct {
    double start, deleteCount;
  } refused[] = {{2, 1}, {3, 0}, {0, 2}, {-1, 1}, {1, 3}, {1, kWholeList}};
  for (const auto& splice : refused) {
    const StoreStatus status = database.splice(splice.start, splice.deleteCount, {"9"});
    ASSERT_TRUE(status) << splice.start << "," << splice.deleteCount;
    EXPECT_NE(status->message.find("messages"), std::string::npos);
    EXPECT_EQ(valueOf(database.load().values, "messages"), "[1,2,3]");
  }
  ASSERT_FALSE(database.splice(0, 3, {"7", "8"}));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "[7,8]");

  // A text that is no array counts as one entry, as the document shows one in its place.
  ASSERT_FALSE(database.set("messages", "not JSON"));
  // Deleting nothing would keep the text that is no array, so this fails; deleting one entry
  // replaces it.
  EXPECT_TRUE(database.splice(0, 0, {"1"}));
  ASSERT_FALSE(database.splice(0, 1, {"1"}));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "[1]");

  // Removing `messages` leaves an empty list for the next splice, wherever it starts.
  ASSERT_FALSE(database.set("messages", std::nullopt));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "<absent>");
  // On an empty list start 5 falls back to 0 and there is nothing to delete. The entries a and b
  // are not JSON, yet they are kept as given.
  ASSERT_FALSE(database.splice(5, 3, {"a", "b"}));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "[a,b]");
  // A list emptied by a splice still exists and reads as [], unlike a removed one, which is
  // absent.
  ASSERT_FALSE(database.splice(0, kWholeList, {}));
  EXPECT_EQ(valueOf(database.load().values, "messages"), "[]");
}

}  // namespace
}  // namespace quillet::store
