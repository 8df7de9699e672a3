#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Thin RAII owners of SQLite's connection and statement handles. A failed call throws
// SqliteError; the settings database catches it at its public methods and answers with a
// value, so no exception leaves the store.
namespace quillet::store {

// A failed SQLite call: the primary result code and SQLite's own message (which never holds a
// bound value).
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message)
      : std::runtime_error(message), code_(code & 0xff) {}
  int code() const { return code_; }

 private:
  int code_;
};

// One prepared statement. Texts bound to it are not copied: they must outlive the next step.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  /// Steps once: true when a row is ready, false when the statement is done.
  bool step();
  /// Steps to the end (for statements that return no rows).
  void run();
  /// Makes the statement ready to run again and drops its bound texts.
  void reset();

  bool columnIsNull(int column) const;
  std::int64_t columnInt(int column) const;
  /// The column's bytes, valid until the next step or reset.
  std::string_view columnText(int column) const;

 private:
  void check(int result) const;
  sqlite3_stmt* statement_ = nullptr;
};

// How a connection opens its file.
enum class OpenMode {
  // Read and written, created when missing.
  kReadWrite,
  // Only read, taking no lock and creating no journal file (SQLite's `immutable`): only for a
  // file that nothing writes while it is open.
  kImmutable,
};

// One open connection.
class Connection {
 public:
  /// Opens the database file; kReadWrite creates it.
  explicit Connection(const std::filesystem::path& file, OpenMode mode = OpenMode::kReadWrite);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  /// Runs SQL text without parameters (pragmas, schema, transaction control).
  void exec(const char* sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  /// Whether a transaction is open (SQLite may have rolled one back on its own after an error).
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  /// Rows changed by every statement since the connection opened.
  std::int64_t totalChanges() const { return sqlite3_total_changes64(db_); }

 private:
  sqlite3* db_ = nullptr;
};

/// Throws the connection's last error when `result` is not SQLITE_OK.
void checkResult(sqlite3* db, int result);

}  // namespace quillet::store
