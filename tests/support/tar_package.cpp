/*
 * Turns a list of TarEntry values into a gzip-compressed tar held in memory, by driving
 * libarchive's writer with a callback that appends to a string. Each entry gets a header and, for
 * a non-empty regular file, its content. A failure aborts the test process instead of returning an
 * error.
 */
#include "tar_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdlib>
#include <cstdio>

namespace zelvik::test {

namespace {

// Returning n tells libarchive that the whole block was taken.
la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
  return static_cast<la_ssize_t>(n);
}

[[noreturn]] void die(archive* a) {
  std::fprintf(stderr, "tar_package: %s\n", archive_error_string(a));
  std::abort();
}

} // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries, TarFormat format) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  if (format == TarFormat::Pax)
    archive_write_set_format_pax_restricted(a);
  else
    archive_write_set_format_gnutar(a);
  // A last-block size of 1 keeps libarchive from padding the end of the output to a full block.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK)
    die(a);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
    case TarEntry::Kind::File:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
      break;
    case TarEntry::Kind::Dir:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case TarEntry::Kind::Symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_copy_symlink(entry, e.link.c_str());
      break;
    case TarEntry::Kind::Hardlink:
      // A hard link goes in as a regular entry with a link target and no size; its content field
      // is ignored.
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_copy_hardlink(entry, e.link.c_str());
      break;
    case TarEntry::Kind::Fifo:
      archive_entry_set_filetype(entry, AE_IFIFO);
      break;
    case TarEntry::Kind::CharDevice:
      archive_entry_set_filetype(entry, AE_IFCHR);
      archive_entry_set_rdevmajor(entry, 1);
      archive_entry_set_rdevminor(entry, 3);
      break;
    }
    // ARCHIVE_WARN itself passes, so only results worse than a warning abort.
    if (archive_write_header(a, entry) < ARCHIVE_WARN)
      die(a);
    if (e.kind == TarEntry::Kind::File && !e.content.empty() &&
        archive_write_data(a, e.content.data(), e.content.size()) < 0)
      die(a);
    archive_entry_free(entry);
  }
  // Closing flushes what is still buffered through append, so out is complete only after this
  // call.
  if (archive_write_close(a) != ARCHIVE_OK)
    die(a);
  archive_write_free(a);
  return out;
}

} // namespace zelvik::test
