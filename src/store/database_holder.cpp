#include "store/database_holder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace quillet::store {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
// A process id is at most this many digits (Linux caps them at 2^22).
constexpr std::size_t kMaxIdDigits = 16;

// The process id the holder wrote into the lock file, or none (not yet written, or unreadable).
std::optional<long> holderId(int descriptor) {
  char text[kMaxIdDigits + 1] = {};
  const ssize_t length = ::pread(descriptor, text, kMaxIdDigits, 0);
  if (length <= 0) return std::nullopt;
  long id = 0;
  const auto [end, error] = std::from_chars(text, text + length, id);
  if (error != std::errc() || end == text || id <= 0) return std::nullopt;
  return id;
}

void writeOwnId(int descriptor) {
  const std::string id = std::to_string(::getpid());
  // Only a courtesy for the refusal's text: a full disk must not stop the claim.
  if (::ftruncate(descriptor, 0) == 0) (void)!::pwrite(descriptor, id.data(), id.size(), 0);
}

}  // namespace

DatabaseHolder::DatabaseHolder(std::filesystem::path database)
    : database_(std::move(database)), lockFile_(database_.string() + std::string(kLockSuffix)) {}

DatabaseHolder::~DatabaseHolder() { release(); }

std::optional<std::string> DatabaseHolder::claim() {
  if (holding_) return std::nullopt;
  if (descriptor_ < 0) {
    // Close-on-exec: a process this one starts (a restart) must not inherit the claim.
    descriptor_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A read-only folder or disk still lets a live holder's lock be seen.
    if (descriptor_ < 0) descriptor_ = ::open(lockFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor_ < 0) return std::nullopt;
  }
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::nullopt;
    const auto id = holderId(descriptor_);
    std::string refusal = "the settings database " + database_.string() +
                          " is in use by another running copy of the program";
    if (id) refusal += " (process " + std::to_string(*id) + ")";
    return refusal + "; it can be opened once that one has ended";
  }
  holding_ = true;
  writeOwnId(descriptor_);
  return std::nullopt;
}

void DatabaseHolder::release() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  holding_ = false;
}

std::optional<std::string> otherHolderOf(const std::filesystem::path& database) {
  DatabaseHolder probe(database);
  return probe.claim();
}

}  // namespace quillet::store
