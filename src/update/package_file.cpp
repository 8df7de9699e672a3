/*
 * Holds a package's bytes in a temporary file that is written front to back, then mapped for
 * reading. Appending advances the byte count, and the first read maps exactly that many bytes.
 * From then on appending is refused, because the mapping's length is fixed when it is made.
 */
#include "update/package_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace quillet::update {
namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr std::string_view kFallbackName = "quillet-update-XXXXXX";

// The default argument reads errno at the call, before building the text can change it, so call
// this right after the failing step.
Failure fileFailure(std::string_view action, int error = errno) {
  return fail("could not " + std::string(action) +
              " the update package in a temporary file: " + std::strerror(error));
}

std::filesystem::path temporaryFolder() {
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

Result<PackageFile> PackageFile::create() {
  const auto folder = temporaryFolder();
  // O_TMPFILE: the file never has a name another program could open.
  FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly));
  // EISDIR is how a kernel without O_TMPFILE answers, as the flag includes O_DIRECTORY; other
  // errors, such as a missing folder, get no second try.
  if (!file.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a new name of its own, taken away at once.
    std::string path = (folder / kFallbackName).string();
    file = FileDescriptor(::mkostemp(path.data(), O_CLOEXEC));
    if (file.valid()) ::unlink(path.c_str());
  }
  if (!file.valid()) return fileFailure("keep");
  return PackageFile(std::move(file));
}

// Clearing the source's mapping leaves one owner to unmap it; the address is unchanged, so views
// handed out earlier stay valid.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : file_(std::move(other.file_)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

PackageFile::~PackageFile() {
  if (mapping_) ::munmap(mapping_, size_);
}

Status PackageFile::append(std::string_view piece) {
  if (mapping_) return fail("the update package was appended to after it was read");
  while (!piece.empty()) {
    // write() may take only part: of 10 bytes it may store 6, leaving 4 for the next round.
    const ssize_t written = ::write(file_.get(), piece.data(), piece.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fileFailure("keep");
    }
    piece.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::size_t>(written);
  }
  return {};
}

Result<std::string_view> PackageFile::bytes() {
  // An empty mapping does not exist; an empty package is simply no bytes.
  if (size_ == 0) return std::string_view();
  if (!mapping_) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_.get(), 0);
    // MAP_FAILED is not null, so it must not reach mapping_, which the destructor would then
    // unmap.
    if (mapped == MAP_FAILED) return fileFailure("read");
    mapping_ = mapped;
  }
  return std::string_view(static_cast<const char*>(mapping_), size_);
}

}  // namespace quillet::update
