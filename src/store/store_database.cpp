#include "store/store_database.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>

#include "store/entry_count.hpp"
#include "store/failure_text.hpp"
#include "store/private_directory.hpp"
#include "store/splice_range.hpp"
#include "store/sqlite_handle.hpp"

namespace quillet::store {
namespace {

// How long a call waits for another program's lock before it is reported as locked.
constexpr int kBusyTimeoutMs = 5000;
// Shorter while opening: the first draw waits for the first load, and a store the document
// could not read is read again by the document on its own, so a lock held at start costs the
// window a second rather than two waits of the full length.
constexpr int kOpenBusyTimeoutMs = 1000;
// Bumped whenever the tables change shape; 0 is a file this program never wrote.
constexpr int kSchemaVersion = 1;
// The key kept one row per entry, and the one kept in the credential store instead.
constexpr std::string_view kMessagesKey = "messages";
constexpr std::string_view kTokenKey = "_token";
// Journal files SQLite keeps beside the database; they move aside with it.
constexpr std::array<std::string_view, 3> kCompanionSuffixes{"-wal", "-shm", "-journal"};

// A value text of NULL stands for "kept as rows in message_rows" (only `messages` is).
// Positions of the rows are always 0..n-1, so the last one is found by max(position).
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS value_texts (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT CHECK (value IS NOT NULL OR key = 'messages')
);
CREATE TABLE IF NOT EXISTS message_rows (
  position INTEGER PRIMARY KEY,
  entry TEXT NOT NULL
);
)sql";

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
  return std::filesystem::path(file.string() + std::string(suffix));
}

// Whether `file` holds bytes that cannot be an SQLite database: its header is missing or
// wrong. (An empty file is a new database.) SQLite deletes the journal files of such a file
// when it fails to open it, so it is recognised before SQLite is asked.
bool lacksDatabaseHeader(const std::filesystem::path& file) {
  constexpr std::string_view kHeader{"SQLite format 3\0", 16};
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::array<char, kHeader.size()> start{};
  in.read(start.data(), start.size());
  const auto got = static_cast<std::size_t>(in.gcount());
  return got > 0 && std::string_view(start.data(), got) != kHeader;
}

constexpr const char* kSelectValues = "SELECT key, value FROM value_texts ORDER BY rowid";
constexpr const char* kSelectRows = "SELECT entry FROM message_rows ORDER BY position";

// "[" + every row's text joined by "," + "]".
std::string joinRows(Statement& selectRows) {
  std::string joined = "[";
  while (selectRows.step()) {
    if (joined.size() > 1) joined += ',';
    joined += selectRows.columnText(0);
  }
  selectRows.reset();
  joined += ']';
  return joined;
}

// Every row's text, in order.
std::vector<std::string> eachRow(Statement& selectRows) {
  std::vector<std::string> rows;
  while (selectRows.step()) rows.emplace_back(selectRows.columnText(0));
  selectRows.reset();
  return rows;
}

// Fills `outcome` with every value text, `messages` kept as rows joined as `form` says.
void readValues(Statement& selectValues, Statement& selectRows, RowsForm form,
                LoadOutcome& outcome) {
  outcome.values.clear();
  outcome.rows.reset();
  outcome.eachRow.reset();
  while (selectValues.step()) {
    std::string key(selectValues.columnText(0));
    if (!selectValues.columnIsNull(1)) {
      outcome.values.emplace_back(std::move(key), selectValues.columnText(1));
    } else if (form == RowsForm::kEach) {
      outcome.eachRow = eachRow(selectRows);
    } else if (form == RowsForm::kApart) {
      outcome.rows = joinRows(selectRows);
    } else {
      outcome.values.emplace_back(std::move(key), joinRows(selectRows));
    }
  }
  selectValues.reset();
}

// Whether a load that failed this way may be tried without writing anything: not while
// another program holds the file (it may be changing it), nor for a damaged file, nor while
// the write-ahead log holds changes that a read of the database file alone would miss.
bool readableWithoutWriting(const StoreFailure& failed, const std::filesystem::path& file) {
  if (failed.code == SQLITE_BUSY || failed.code == SQLITE_LOCKED ||
      isUnreadableDatabase(failed.code)) {
    return false;
  }
  std::error_code error;
  const std::filesystem::path log = withSuffix(file, "-wal");
  if (!std::filesystem::exists(log, error)) return !error;
  const auto size = std::filesystem::file_size(log, error);
  return !error && size == 0;
}

// Whether the file (or, while it does not exist, its folder) can be written.
bool writable(const std::filesystem::path& file) {
  std::error_code error;
  if (::access(file.parent_path().c_str(), W_OK) != 0) return false;
  return !std::filesystem::exists(file, error) || ::access(file.c_str(), W_OK) == 0;
}

}  // namespace

// The open connection and the statements every call uses, prepared once.
struct StoreDatabase::Open {
  explicit Open(const std::filesystem::path& file) : db(file) {
    // Before the first read: the journal files SQLite makes then take the database file's mode.
    makeFilesPrivate(file, kCompanionSuffixes);
    sqlite3_busy_timeout(db.get(), kOpenBusyTimeoutMs);
    // Reads the file's header first, so a file that is no database fails here.
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    Statement version = db.prepare("PRAGMA user_version");
    version.step();
    if (version.columnInt(0) != kSchemaVersion) {
      db.exec("BEGIN IMMEDIATE");
      db.exec(kSchema);
      db.exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
      db.exec("COMMIT");
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    selectValues = db.prepare(kSelectValues);
    selectRows = db.prepare(kSelectRows);
    upsertValue = db.prepare(
        "INSERT INTO value_texts (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    deleteValue = db.prepare("DELETE FROM value_texts WHERE key = ?1");
    clearRows = db.prepare("DELETE FROM message_rows");
    selectMessagesForm = db.prepare("SELECT value IS NULL FROM value_texts WHERE key = 'messages'");
    selectMessagesText = db.prepare("SELECT value FROM value_texts WHERE key = 'messages'");
    markMessagesAsRows = db.prepare(
        "INSERT INTO value_texts (key, value) VALUES ('messages', NULL) "
        "ON CONFLICT (key) DO UPDATE SET value = NULL");
    selectLastPosition = db.prepare("SELECT max(position) FROM message_rows");
    updateRow = db.prepare("UPDATE message_rows SET entry = ?2 WHERE position = ?1");
    insertRow = db.prepare("INSERT INTO message_rows (position, entry) VALUES (?1, ?2)");
    deleteRows = db.prepare("DELETE FROM message_rows WHERE position >= ?1 AND position < ?2");
    // Moving a run of rows takes two passes through negative positions, because a single
    // UPDATE may meet a position it has not yet moved away from.
    shiftRowsAway =
        db.prepare("UPDATE message_rows SET position = -1 - (position + ?2) WHERE position >= ?1");
    shiftRowsBack =
        db.prepare("UPDATE message_rows SET position = -1 - position WHERE position < 0");
  }

  // How `messages` is kept now.
  enum class MessagesForm { kAbsent, kRows, kText };
  MessagesForm messagesForm() {
    MessagesForm form = MessagesForm::kAbsent;
    if (selectMessagesForm.step()) {
      form = selectMessagesForm.columnInt(0) ? MessagesForm::kRows : MessagesForm::kText;
    }
    selectMessagesForm.reset();
    return form;
  }

  std::uint64_t rowCount() {
    selectLastPosition.step();
    const std::uint64_t count =
        selectLastPosition.columnIsNull(0) ? 0 : selectLastPosition.columnInt(0) + 1;
    selectLastPosition.reset();
    return count;
  }

  // The number of entries `messages` holds while it is kept as one text: its elements when
  // it is a JSON array, else one (the document shows something in its place).
  std::size_t entriesOfText() {
    selectMessagesText.step();
    const auto entries = countArrayEntries(selectMessagesText.columnText(0));
    selectMessagesText.reset();
    return entries.value_or(1);
  }

  // Moves every row at or after `from` by `offset` positions.
  void shiftRows(std::uint64_t from, std::int64_t offset) {
    shiftRowsAway.bind(1, static_cast<std::int64_t>(from)).bind(2, offset).run();
    shiftRowsBack.run();
  }

  Connection db;
  Statement selectValues, selectRows, upsertValue, deleteValue, clearRows, selectMessagesForm,
      selectMessagesText, markMessagesAsRows, selectLastPosition, updateRow, insertRow, deleteRows,
      shiftRowsAway, shiftRowsBack;
};

StoreDatabase::StoreDatabase(std::filesystem::path file, StoreLog log)
    : file_(std::move(file)), log_(std::move(log)), holder_(file_) {
  // At once rather than at the first open, so the folder is private before anything else (the
  // web view keeps its data there too) creates it; a failure is reported by the first call.
  (void)ensurePrivateDirectory(file_.parent_path());
}

StoreDatabase::~StoreDatabase() = default;

std::int64_t StoreDatabase::changedRows() const { return open_ ? open_->db.totalChanges() : 0; }

StoreFailure StoreDatabase::failure(Access access, int code, const std::string& detail) {
  const char* action = access == Access::kRead ? "cannot read" : "cannot write";
  std::string what = describeSqliteFailure(code);
  // SQLite says only "unable to open" when a read-only disk keeps it from making its journal
  // files; the user needs to know why.
  const int primary = code & 0xff;
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && !writable(file_)) {
    what = describeSqliteFailure(SQLITE_READONLY);
  }
  std::string message =
      std::string(action) + " the settings database " + file_.string() + ": " + what;
  if (!detail.empty() && detail != what) message += " (" + detail + ")";
  return {message, primary};
}

StoreStatus StoreDatabase::ensureOpen() {
  if (open_) return std::nullopt;
  if (auto problem = ensurePrivateDirectory(file_.parent_path())) {
    return StoreFailure{"cannot create the folder of the settings database " +
                        file_.parent_path().string() + ": " + *problem};
  }
  if (auto refusal = holder_.claim()) return StoreFailure{*refusal};
  if (!lacksDatabaseHeader(file_)) {
    try {
      open_ = std::make_unique<Open>(file_);
      return std::nullopt;
    } catch (const SqliteError& error) {
      open_.reset();
      if (!isUnreadableDatabase(error.code()))
        return failure(Access::kRead, error.code(), error.what());
    }
  }
  // A file that is no database, or a damaged one, must not stop the program from keeping what
  // the user writes from now on.
  if (!moveAside()) {
    return StoreFailure{"the settings database " + file_.string() +
                        " is unreadable and could not be moved aside"};
  }
  try {
    open_ = std::make_unique<Open>(file_);
    return std::nullopt;
  } catch (const SqliteError& error) {
    open_.reset();
    return failure(Access::kRead, error.code(), error.what());
  }
}

std::optional<std::filesystem::path> StoreDatabase::moveAside() {
  if (open_) {
    // Closing would otherwise copy the journal into the damaged file.
    sqlite3_db_config(open_->db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    open_.reset();
  }
  const std::string stem = file_.stem().string() + ".unreadable-" + utcStamp();
  std::filesystem::path target = file_.parent_path() / (stem + file_.extension().string());
  std::error_code error;
  for (int attempt = 2; std::filesystem::exists(target, error); ++attempt) {
    target =
        file_.parent_path() / (stem + "-" + std::to_string(attempt) + file_.extension().string());
  }
  std::filesystem::rename(file_, target, error);
  if (error) return std::nullopt;
  for (std::string_view suffix : kCompanionSuffixes) {
    std::error_code ignored;
    if (std::filesystem::exists(withSuffix(file_, suffix), ignored)) {
      std::filesystem::rename(withSuffix(file_, suffix), withSuffix(target, suffix), ignored);
    }
  }
  if (log_) {
    log_("The settings database " + file_.string() + " could not be read; it was moved to " +
         target.string() + " and a new one was started.");
  }
  return target;
}

StoreStatus StoreDatabase::transaction(Access access,
                                       const std::function<StoreStatus(Open&)>& work) {
  if (auto problem = ensureOpen()) return problem;
  Connection& db = open_->db;
  try {
    db.exec(access == Access::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    if (auto refused = work(*open_)) {
      db.exec("ROLLBACK");
      return refused;
    }
    db.exec("COMMIT");
    return std::nullopt;
  } catch (const SqliteError& error) {
    // A statement stopped halfway would keep its read open past the rollback.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db.get(), nullptr); statement;
         statement = sqlite3_next_stmt(db.get(), statement)) {
      sqlite3_reset(statement);
    }
    if (db.inTransaction()) sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (!isUnreadableDatabase(error.code())) return failure(access, error.code(), error.what());
    StoreFailure problem = failure(access, error.code(), error.what());
    if (auto moved = moveAside()) {
      problem.message += "; it was moved to " + moved->string() + " and a new one was started";
    }
    return problem;
  }
}

LoadOutcome StoreDatabase::load(RowsForm form) {
  LoadOutcome outcome;
  outcome.failure = transaction(Access::kRead, [&outcome, form](Open& open) -> StoreStatus {
    readValues(open.selectValues, open.selectRows, form, outcome);
    return std::nullopt;
  });
  if (!outcome.failure) return outcome;
  outcome.values.clear();
  outcome.rows.reset();
  outcome.eachRow.reset();
  // A full disk keeps SQLite from making the shared-memory file even a read needs in WAL
  // mode, and a read-only one from opening the file at all; what is stored can still be read.
  if (readableWithoutWriting(*outcome.failure, file_)) {
    LoadOutcome readOnly = loadWithoutWriting(form);
    if (!readOnly.failure) return readOnly;
  }
  return outcome;
}

LoadOutcome StoreDatabase::loadWithoutWriting(RowsForm form) {
  LoadOutcome outcome;
  std::error_code error;
  if (!std::filesystem::exists(file_, error)) {
    outcome.failure = StoreFailure{"no settings database " + file_.string()};
    return outcome;
  }
  try {
    Connection db(file_, OpenMode::kImmutable);
    Statement selectValues = db.prepare(kSelectValues);
    Statement selectRows = db.prepare(kSelectRows);
    readValues(selectValues, selectRows, form, outcome);
  } catch (const SqliteError& failed) {
    outcome.values.clear();
    outcome.rows.reset();
    outcome.eachRow.reset();
    outcome.failure = failure(Access::kRead, failed.code(), failed.what());
  }
  return outcome;
}

StoreStatus StoreDatabase::set(const std::string& key, const std::optional<std::string>& value) {
  if (key == kTokenKey && value) {
    return StoreFailure{"`_token` is kept in the credential store, not in the settings database"};
  }
  return transaction(Access::kWrite, [&key, &value](Open& open) -> StoreStatus {
    if (key == kMessagesKey) open.clearRows.run();
    if (value) {
      open.upsertValue.bind(1, key).bind(2, *value).run();
    } else {
      open.deleteValue.bind(1, key).run();
    }
    return std::nullopt;
  });
}

StoreStatus StoreDatabase::splice(double start, double deleteCount,
                                  const std::vector<std::string>& entries) {
  return transaction(Access::kWrite, [&](Open& open) -> StoreStatus {
    const Open::MessagesForm form = open.messagesForm();
    std::uint64_t length = 0;
    if (form == Open::MessagesForm::kText) {
      if (std::trunc(start) != 0 || deleteCount < static_cast<double>(open.entriesOfText())) {
        return StoreFailure{
            "`messages` is stored as one text; send the whole list (start 0, a delete count "
            "covering every entry) to keep it one row per entry"};
      }
      open.clearRows.run();
    } else if (form == Open::MessagesForm::kRows) {
      length = open.rowCount();
    }
    if (form != Open::MessagesForm::kRows) open.markMessagesAsRows.run();

    const SpliceRange range = clampSplice(length, start, deleteCount);
    const std::uint64_t inserted = entries.size();
    const std::uint64_t rewritten = std::min(range.deleteCount, inserted);
    for (std::uint64_t i = 0; i < rewritten; ++i) {
      open.updateRow.bind(1, static_cast<std::int64_t>(range.start + i)).bind(2, entries[i]).run();
    }
    const std::uint64_t tail = range.start + range.deleteCount;
    if (range.deleteCount > inserted) {
      open.deleteRows.bind(1, static_cast<std::int64_t>(range.start + inserted))
          .bind(2, static_cast<std::int64_t>(tail))
          .run();
      if (tail < length) {
        open.shiftRows(tail, -static_cast<std::int64_t>(range.deleteCount - inserted));
      }
    } else if (inserted > range.deleteCount) {
      if (tail < length) {
        open.shiftRows(tail, static_cast<std::int64_t>(inserted - range.deleteCount));
      }
      for (std::uint64_t i = rewritten; i < inserted; ++i) {
        open.insertRow.bind(1, static_cast<std::int64_t>(range.start + i))
            .bind(2, entries[i])
            .run();
      }
    }
    return std::nullopt;
  });
}

}  // namespace quillet::store
