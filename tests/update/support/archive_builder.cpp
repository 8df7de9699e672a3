/*
 * Writes tar archives into a string with libarchive, so tests need no archive files on disk.
 * buildArchive turns each ArchiveEntry into a header and, for files, data, while a callback
 * appends what the library puts out to the string. The small helpers at the end only fill in
 * entries.
 */
#include "support/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>

namespace quillet::update::testing {
namespace {

// Lets unique_ptr free the writer when buildArchive throws as well as when it returns.
struct WriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

mode_t fileType(ArchiveEntry::Kind kind) {
  switch (kind) {
    case ArchiveEntry::Kind::Folder:
      return AE_IFDIR;
    case ArchiveEntry::Kind::Symlink:
      return AE_IFLNK;
    case ArchiveEntry::Kind::Fifo:
      return AE_IFIFO;
    case ArchiveEntry::Kind::CharDevice:
      return AE_IFCHR;
    // Plain files end here. Hard links don't reach this function, as buildArchive sets no type for
    // them.
    default:
      return AE_IFREG;
  }
}

// Returning the full length tells libarchive that the whole block was taken.
la_ssize_t appendToString(archive*, void* context, const void* buffer, size_t length) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

std::string buildArchive(const std::vector<ArchiveEntry>& entries, bool gzip) {
  // Declared before the writer so that it outlives it: freeing a writer that is still open can
  // call the callback, which holds this address.
  std::string output;
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  archive_write_set_format_pax_restricted(writer.get());
  if (gzip) archive_write_add_filter_gzip(writer.get());
  // A last block size of 1 turns off the padding that would otherwise fill the final block after
  // the compressed data.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  if (archive_write_open(writer.get(), &output, nullptr, appendToString, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& spec : entries) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), spec.path.c_str());
    archive_entry_set_mtime(entry.get(), spec.mtime, 0);
    archive_entry_set_perm(entry.get(), spec.mode);
    if (spec.kind == ArchiveEntry::Kind::HardLink) {
      archive_entry_set_hardlink(entry.get(), spec.target.c_str());
      archive_entry_set_size(entry.get(), 0);
    } else {
      archive_entry_set_filetype(entry.get(), fileType(spec.kind));
      if (spec.kind == ArchiveEntry::Kind::Symlink) {
        archive_entry_set_symlink(entry.get(), spec.target.c_str());
      }
      const bool hasData = spec.kind == ArchiveEntry::Kind::File;
      // The size goes into the header before the data, so it must equal the number of bytes
      // written later.
      archive_entry_set_size(entry.get(),
                             hasData ? static_cast<la_int64_t>(spec.content.size()) : 0);
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (spec.kind == ArchiveEntry::Kind::File && !spec.content.empty()) {
      archive_write_data(writer.get(), spec.content.data(), spec.content.size());
    }
  }
  // Closing writes the end of the archive and flushes the compressor into output, so it must come
  // before the return.
  archive_write_close(writer.get());
  return output;
}

ArchiveEntry folder(std::string path, mode_t mode) {
  return {ArchiveEntry::Kind::Folder, std::move(path), "", "", mode};
}

ArchiveEntry file(std::string path, std::string content, mode_t mode) {
  return {ArchiveEntry::Kind::File, std::move(path), std::move(content), "", mode};
}

ArchiveEntry symlink(std::string path, std::string target) {
  return {ArchiveEntry::Kind::Symlink, std::move(path), "", std::move(target), 0777};
}

}  // namespace quillet::update::testing
