#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/database_holder.hpp"

namespace quillet::store {

// Every stored key with its value text, in the order the keys were first written.
using StoredValues = std::vector<std::pair<std::string, std::string>>;

// A failed store operation; `message` says what went wrong and never holds a value.
struct StoreFailure {
  std::string message;
  // SQLite's primary result code, or 0 for a failure that did not come from SQLite.
  int code = 0;
};

// A failed operation's text, or none when it succeeded.
using StoreStatus = std::optional<StoreFailure>;

// Either the stored values or a failure.
struct LoadOutcome {
  StoredValues values;
  StoreStatus failure;
  // With RowsForm::kApart, `messages` kept as rows: "[" + the row texts joined by "," + "]".
  std::optional<std::string> rows;
  // With RowsForm::kEach, `messages` kept as rows: each row's text.
  std::optional<std::vector<std::string>> eachRow;
};

// Where load() puts `messages` kept as rows: among the values, apart from them, or apart as
// one text per row (so that a row that is not JSON can be told from the others).
enum class RowsForm { kInValues, kApart, kEach };

// Receives the one line that says where an unreadable database file was moved.
using StoreLog = std::function<void(const std::string& line)>;

// The settings database: one SQLite file holding each key's value text, with the conversation
// (`messages`) kept one row per entry so that rewriting its last entry touches one row.
//
// The file is opened on first use and again after a failure to open, so a folder made
// writable later works without a restart. A file that cannot be opened for writing (a full or
// read-only disk) is still read, through a connection of its own that writes nothing. A file that
// is not SQLite or is damaged is renamed aside with a timestamp (never deleted) and a new one is
// started. Every write runs in one transaction: a failed write leaves the state of the last one
// that succeeded.
//
// A database another live process holds (see DatabaseHolder) is refused until it lets go.
//
// Not thread-safe: one thread owns it (the store's worker).
class StoreDatabase {
 public:
  StoreDatabase(std::filesystem::path file, StoreLog log);
  ~StoreDatabase();
  StoreDatabase(const StoreDatabase&) = delete;
  StoreDatabase& operator=(const StoreDatabase&) = delete;

  /// Every key with its value text; `messages` kept as rows is given as "[" + the row texts
  /// joined by "," + "]", among the values or (kApart) in `rows`.
  LoadOutcome load(RowsForm form = RowsForm::kInValues);
  /// Replaces one key's text, or removes the key when `value` is none. Setting `messages`
  /// keeps the text as given and drops its rows. `_token` is refused unless removed.
  StoreStatus set(const std::string& key, const std::optional<std::string>& value);
  /// Edits `messages` like Array.prototype.splice over its rows (see clampSplice). A
  /// `messages` kept as one text is turned into rows only when the splice starts at 0 and
  /// removes every entry that text holds; otherwise the splice is refused.
  StoreStatus splice(double start, double deleteCount, const std::vector<std::string>& entries);

  /// Opens the file now rather than at the first call; a failure is reported again by every
  /// call until opening succeeds.
  StoreStatus open() { return ensureOpen(); }

  /// Rows changed since the file was opened (for checking what a write touched).
  std::int64_t changedRows() const;
  /// The database file.
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Open;
  enum class Access { kRead, kWrite };

  // Opens the file if it is not open; a damaged file is moved aside on the way.
  StoreStatus ensureOpen();
  // Runs `work` in one transaction; a damaged file found on the way is moved aside.
  StoreStatus transaction(Access access, const std::function<StoreStatus(Open&)>& work);
  StoreFailure failure(Access access, int code, const std::string& detail);
  // Reads every value through a connection that creates and locks nothing, for a file that
  // cannot be opened for writing; a failure when that would not show what is stored.
  LoadOutcome loadWithoutWriting(RowsForm form);
  // Closes the file and renames it (with its journal files) aside; the path it moved to.
  std::optional<std::filesystem::path> moveAside();

  std::filesystem::path file_;
  StoreLog log_;
  // Before the connection, so that the file is closed before the claim is let go.
  DatabaseHolder holder_;
  std::unique_ptr<Open> open_;
};

}  // namespace quillet::store
