/*
 * Wraps SQLite's C handles so that failures become exceptions and release follows scope. A
 * Connection opens the file and prepares Statements on its handle; each use of a Statement then
 * goes bind, step, read columns, reset. Most result codes pass through checkResult, while opening
 * and stepping throw for themselves because they must first save a message or fetch a better code.
 */
#include "store/sqlite_handle.hpp"

#include <cctype>
#include <string>
#include <utility>

namespace quillet::store {

void checkResult(sqlite3* db, int result) {
  if (result == SQLITE_OK) return;
  // The message belongs to the connection's latest call, so this must run before another call on
  // `db`; without a connection only the code's general text is left.
  throw SqliteError(result, db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
}

Statement::Statement(sqlite3* db, std::string_view sql) {
  checkResult(db, sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                     SQLITE_PREPARE_PERSISTENT, &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Finalizing null does nothing, so a default-constructed statement can be assigned to.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

void Statement::check(int result) const {
  if (result != SQLITE_OK) checkResult(sqlite3_db_handle(statement_), result);
}

Statement& Statement::bind(int index, std::string_view text) {
  // Texts of any length and content, NUL bytes included, are bound by their byte count.
  check(
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  check(sqlite3_bind_int64(statement_, index, number));
  return *this;
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // The statement's own result code carries the extended code of the failure.
  const int code = sqlite3_reset(statement_);
  throw SqliteError(code == SQLITE_OK ? result : code,
                    sqlite3_errmsg(sqlite3_db_handle(statement_)));
}

void Statement::run() {
  while (step()) {
  }
  // Without this, binding the statement again would fail with SQLITE_MISUSE.
  reset();
}

void Statement::reset() {
  // The result repeats a failure that step() has already thrown, so it is ignored. Resetting alone
  // keeps the bindings, which would still point at the caller's texts.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool Statement::columnIsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view Statement::columnText(int column) const {
  // Must come before the byte count, since fetching the text may convert the value to UTF-8 and
  // change its size. NULL gives an empty view, which only columnIsNull tells from an empty text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

namespace {

// The file's URI with SQLite's `immutable` parameter; every byte but the unreserved ones and
// the separators is percent-encoded, so no part of the path can read as a parameter.
std::string immutableUri(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char byte : file.string()) {
    if (std::isalnum(byte) || byte == '/' || byte == '-' || byte == '.' || byte == '_' ||
        byte == '~') {
      uri += static_cast<char>(byte);
    } else {
      uri += '%';
      // High half first: '?' is 0x3F, giving 3 and 15, so "%3F".
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xf];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, OpenMode mode) {
  const std::string name = mode == OpenMode::kImmutable ? immutableUri(file) : file.string();
  const int access = mode == OpenMode::kImmutable ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int result = sqlite3_open_v2(name.c_str(), &db_,
                                     access | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  if (result != SQLITE_OK) {
    // Copied before closing, because the text lives in the handle. The destructor does not run
    // when a constructor throws, so the handle is closed here.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(result, message);
  }
}

// Waits for statements not yet finalized before the connection really goes away.
Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::exec(const char* sql) {
  checkResult(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

}  // namespace quillet::store
