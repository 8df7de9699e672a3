#pragma once

#include <string>

namespace quillet::store {

/// What went wrong, in words a user can act on, for an SQLite result code (primary or
/// extended): the disk is full, the file is read-only, another program holds a lock, the file
/// is corrupt, and so on.
std::string describeSqliteFailure(int code);

/// Whether the failure means the file is no SQLite database, or a damaged one.
bool isUnreadableDatabase(int code);

}  // namespace quillet::store
