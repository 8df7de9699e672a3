#include "store/failure_text.hpp"

#include <sqlite3.h>

#include <array>
#include <utility>

namespace quillet::store {
namespace {

// Primary result codes a user can act on; anything else is reported by SQLite's own words.
constexpr std::array<std::pair<int, const char*>, 11> kFailureTexts{{
    {SQLITE_FULL, "the disk is full"},
    {SQLITE_READONLY, "the database file or its folder is read-only"},
    {SQLITE_PERM, "the database file or its folder is read-only"},
    {SQLITE_AUTH, "the database file or its folder is read-only"},
    {SQLITE_BUSY, "the database is locked by another program"},
    {SQLITE_LOCKED, "the database is locked by another program"},
    {SQLITE_CORRUPT, "the database file is corrupt"},
    {SQLITE_NOTADB, "the file is not a database"},
    {SQLITE_CANTOPEN, "the database file cannot be opened"},
    {SQLITE_IOERR, "the disk could not be read or written"},
    {SQLITE_TOOBIG, "the value is too large"},
}};

}  // namespace

std::string describeSqliteFailure(int code) {
  const int primary = code & 0xff;
  // A read-only file system or a file without write permission shows up as an I/O error
  // while opening the journal or as a "cannot open" of the journal.
  if (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_FSYNC) {
    return "the disk could not be written";
  }
  for (const auto& [known, text] : kFailureTexts) {
    if (known == primary) return text;
  }
  return sqlite3_errstr(code);
}

bool isUnreadableDatabase(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace quillet::store
