#pragma once

#include <cstddef>
#include <string_view>

#include "update/confined_folder.hpp"
#include "update/result.hpp"

namespace quillet::update {

// The downloaded package, kept in a temporary file that has no name (or loses it at once) and
// that only its owner may open, so that neither memory nor the install directory holds it
// before its signature is checked, and nothing is left behind when the program stops.
class PackageFile {
 public:
  /// A new empty file in the system's temporary folder (TMPDIR, else /tmp).
  static Result<PackageFile> create();

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  /// Appends one piece of the body.
  Status append(std::string_view piece);
  std::size_t size() const { return size_; }

  /// The whole content, mapped read-only from the file (nothing is copied into memory); valid
  /// while this object lives, and no further appends may follow.
  Result<std::string_view> bytes();

 private:
  explicit PackageFile(FileDescriptor file) : file_(std::move(file)) {}

  FileDescriptor file_;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
};

}  // namespace quillet::update
