/*
 * Damages or interrupts the store's file on disk and checks what the next load finds there. One
 * test forks a writer, kills it with SIGKILL after a random delay and reopens the same file, round
 * after round; the others put garbage or a cut-off database in place, then expect the old bytes
 * under a new name and an empty store that takes writes. A StoreDatabase leaves its scope before
 * the test opens the file again or cuts it, so what is read back comes from disk and not from a
 * live object.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.hpp"
#include "store/store_database.hpp"

namespace quillet::store {
namespace {

using testing::filesStartingWith;
using testing::ScratchDir;
using testing::valueOf;

// The text of entry `index` after `stage` chunks of its answer (stage 3 is the final one).
std::string entryText(std::size_t index, int stage) {
  // The result is JSON text with its quotes: entryText(7, 0) is "7:" and 500 x's, stage 3 has
  // 2000. It depends on the arguments alone, so the parent can work out what the killed child
  // wrote.
  return nlohmann::json(std::to_string(index) + ":" + std::string(500 * (stage + 1), 'x')).dump();
}
constexpr int kFinalStage = 3;

std::string integrityOf(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string result = "no answer";
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "null";
        // Zero lets sqlite3_exec go on; any other value would abort the query.
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

// Writes forever as a streamed conversation would: append an entry, rewrite it chunk by chunk,
// then count it; reports each finished entry's index on `report`.
[[noreturn]] void writeUntilKilled(const std::filesystem::path& file, int report) {
  StoreDatabase database(file, {});
  const LoadOutcome start = database.load();
  // _exit skips the exit handlers and buffered output the child inherited from the test process.
  // Leaving this way also shows in the parent as a normal exit, not a signal, which fails the
  // round.
  if (start.failure) _exit(2);
  const std::string messages = valueOf(start.values, "messages");
  // Resumes after all stored entries, even if the last one was cut off: with 12 entries stored,
  // the next index is 12 and entry 11 stays as the kill left it.
  std::size_t next = messages == "<absent>" ? 0 : nlohmann::json::parse(messages).size();
  for (;; ++next) {
    const double last = static_cast<double>(next);
    // Deleting 0 at the end appends; the stages below delete 1 at the same index, so they replace
    // that entry and the list grows by one per pass.
    if (database.splice(last, 0, {entryText(next, 0)})) _exit(3);
    for (int stage = 1; stage <= kFinalStage; ++stage) {
      if (database.splice(last, 1, {entryText(next, stage)})) _exit(3);
    }
    if (database.set("count", std::to_string(next + 1))) _exit(3);
    // Sent only once the entry and its count have both been written, so a reported index is a
    // promise the parent can check. The parent reads after the kill; until then the reports wait
    // in the pipe.
    if (write(report, &next, sizeof next) != sizeof next) _exit(4);
  }
}

TEST(StoreRecovery, AWriterKilledAtAnyPointLeavesTheLastCommittedState) {
  ScratchDir dir;
  // The fixed seed repeats the same delays in each run, though where in a write the kill lands
  // still depends on scheduling.
  std::mt19937 random(7);
  std::size_t finished = 0;
  // Entries as the previous kill left them (the last one maybe halfway through its chunks).
  std::vector<std::string> settled;
  for (int round = 0; round < 6; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The parent has no store open at this point, since the previous round's went out of scope; an
    // SQLite connection must not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      writeUntilKilled(dir.database(), pipeEnds[1]);
    }
    // Without this the parent would hold a write end itself, and the read loop below would wait
    // forever instead of seeing the end of the pipe.
    close(pipeEnds[1]);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 150)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    // The last report wins: index 11 makes finished 12. A round without reports keeps the value of
    // the round before.
    std::size_t index = 0;
    while (read(pipeEnds[0], &index, sizeof index) == sizeof index) finished = index + 1;
    close(pipeEnds[0]);

    EXPECT_EQ(integrityOf(dir.database()), "ok");
    StoreDatabase database(dir.database(), {});
    const LoadOutcome loaded = database.load();
    ASSERT_FALSE(loaded.failure) << loaded.failure->message;
    const std::string messages = valueOf(loaded.values, "messages");
    const auto entries = nlohmann::json::parse(messages == "<absent>" ? "[]" : messages);
    // Every reported entry is there in its final form, entries an earlier kill left stay as
    // they were, and at most one more was under way.
    const std::size_t known = std::max(finished, settled.size());
    ASSERT_GE(entries.size(), known) << "round " << round;
    ASSERT_LE(entries.size(), known + 1) << "round " << round;
    for (std::size_t i = 0; i < known; ++i) {
      // A settled entry may have stopped at an early stage, so its saved text is compared; entries
      // after those were reported in this round and must be final.
      const std::string expected = i < settled.size() ? settled[i] : entryText(i, kFinalStage);
      ASSERT_TRUE(entries[i].dump() == expected) << "entry " << i << " of round " << round;
    }
    if (entries.size() > known) {
      // Stage 3 counts too, because the kill can come after the last chunk but before the report.
      bool aStage = false;
      for (int stage = 0; stage <= kFinalStage; ++stage) {
        aStage |= entries.back().dump() == entryText(known, stage);
      }
      EXPECT_TRUE(aStage) << "the entry under way is one of its own chunks";
    }
    settled.clear();
    for (const auto& entry : entries) settled.push_back(entry.dump());
    const std::string count = valueOf(loaded.values, "count");
    // The count is written before the report, so a kill between them leaves it one ahead: with 12
    // finished, 12 or 13 is right. It may be absent only while nothing has been reported.
    if (finished > 0 || count != "<absent>") {
      EXPECT_TRUE(count == std::to_string(finished) || count == std::to_string(finished + 1))
          << count;
    }
  }
  EXPECT_GT(finished, 0u) << "the writer never finished an entry";
}

// Collects the lines the store logs.
struct LogLines {
  std::vector<std::string> lines;
  // The returned function points back at this object, so the LogLines must outlive the database
  // that logs to it; the tests declare it first for that.
  StoreLog sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StoreRecovery, AFileThatIsNoDatabaseIsMovedAsideAndANewOneStarted) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.database().parent_path());
  std::string garbage(4096, '\0');
  std::mt19937 random(1);
  for (char& byte : garbage) byte = static_cast<char>(random());
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // store opens it.
  std::ofstream(dir.database(), std::ios::binary) << garbage;

  {
    LogLines log;
    StoreDatabase database(dir.database(), log.sink());
    const LoadOutcome loaded = database.load();
    ASSERT_FALSE(loaded.failure) << loaded.failure->message;
    EXPECT_TRUE(loaded.values.empty());

    const auto aside = filesStartingWith(dir.database().parent_path(), "store.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contentsOf(aside[0]), garbage);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(aside[0].string()), std::string::npos) << log.lines[0];

    ASSERT_FALSE(database.set("model", R"("gpt-4")"));
  }
  EXPECT_EQ(valueOf(StoreDatabase(dir.database(), {}).load().values, "model"), R"("gpt-4")");
}

// The journal may hold the last writes of what could still be rescued by hand.
TEST(StoreRecovery, AnUnreadableDatabaseTakesItsJournalFilesAsideWithIt) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.database().parent_path());
  const std::string garbage(4096, 'g');
  // Each file's content ends in its own suffix, so a mix-up between the three would show.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ofstream(dir.database().string() + suffix, std::ios::binary) << garbage << suffix;
  }

  {
    StoreDatabase database(dir.database(), {});
    const LoadOutcome loaded = database.load();
    ASSERT_FALSE(loaded.failure) << loaded.failure->message;
    ASSERT_FALSE(database.set("model", R"("gpt-4")"));

    auto aside = filesStartingWith(dir.database().parent_path(), "store.unreadable-");
    // The bare name is a prefix of the other two and sorts first, which makes aside[0] the
    // database itself.
    std::sort(aside.begin(), aside.end());
    ASSERT_EQ(aside.size(), 3u);
    EXPECT_EQ(contentsOf(aside[0]), garbage);
    EXPECT_EQ(contentsOf(aside[0].string() + "-shm"), garbage + "-shm");
    EXPECT_EQ(contentsOf(aside[0].string() + "-wal"), garbage + "-wal");
    // The fresh database keeps its own journal, none of the old one.
    EXPECT_EQ(contentsOf(dir.database().string() + "-wal").find(garbage), std::string::npos);
  }
  EXPECT_EQ(valueOf(StoreDatabase(dir.database(), {}).load().values, "model"), R"("gpt-4")");
}

TEST(StoreRecovery, ATruncatedDatabaseIsMovedAsideAndANewOneStarted) {
  // The entries take about 2 MB (2000 of 1002 characters), so one cut leaves only the very start
  // and the other about a third of the file.
  for (const std::uintmax_t keptBytes : {100u, 600000u}) {
    ScratchDir dir;
    {
      StoreDatabase database(dir.database(), {});
      std::vector<std::string> entries(2000, nlohmann::json(std::string(1000, 'm')).dump());
      ASSERT_FALSE(database.splice(0, 0, entries));
      ASSERT_FALSE(database.set("model", R"("gpt-4")"));
    }
    // resize_file would lengthen a shorter file with zeros, and the test would no longer be about
    // truncation.
    ASSERT_GT(std::filesystem::file_size(dir.database()), keptBytes);
    std::filesystem::resize_file(dir.database(), keptBytes);

    LogLines log;
    StoreDatabase database(dir.database(), log.sink());
    // A damaged header is found on opening; a damaged body when the call reads it, which that
    // call reports before the next one starts afresh.
    LoadOutcome loaded = database.load();
    // Either way of noticing the damage is accepted, but a second failure is not, and below both
    // must leave one file aside and one log line.
    if (loaded.failure) {
      EXPECT_NE(loaded.failure->message.find("corrupt"), std::string::npos)
          << loaded.failure->message;
      EXPECT_NE(loaded.failure->message.find("moved to"), std::string::npos);
      loaded = database.load();
    }
    ASSERT_FALSE(loaded.failure) << keptBytes << ": " << loaded.failure->message;
    EXPECT_TRUE(loaded.values.empty()) << keptBytes;
    const auto aside = filesStartingWith(dir.database().parent_path(), "store.unreadable-");
    ASSERT_EQ(aside.size(), 1u) << keptBytes;
    EXPECT_EQ(std::filesystem::file_size(aside[0]), keptBytes);
    EXPECT_EQ(log.lines.size(), 1u) << keptBytes;
    ASSERT_FALSE(database.set("model", R"("gpt-4")"));
  }
}

}  // namespace
}  // namespace quillet::store
