/*
 * Writes a gzip-compressed tar archive into a string through libarchive's write callback. Entries
 * go in as given, in order and with their paths unchecked, so a test can build hostile or
 * duplicate names.
 */
#include "package_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstdlib>

namespace zelvik::test {
namespace {

// Returning n tells libarchive that the whole block was taken.
la_ssize_t append_out(archive*, void* out, const void* data, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

} // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // A value of 1 keeps the last block from being padded, so the string ends with the gzip stream.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &out, nullptr, append_out, nullptr) != ARCHIVE_OK) {
    std::fprintf(stderr, "libarchive: %s\n", archive_error_string(a));
    std::abort();
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
    case TarEntry::File:
      archive_entry_set_filetype(entry, AE_IFREG);
      // The size belongs to the header, so it must be set before archive_write_header.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
      break;
    case TarEntry::Dir:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case TarEntry::Symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.content.c_str());
      break;
    case TarEntry::Hardlink:
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.content.c_str());
      break;
    }
    archive_write_header(a, entry);
    // For links, content is the target already stored in the header, so no data follows.
    if (e.kind == TarEntry::File && !e.content.empty())
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the remaining compressed bytes into out, which is incomplete until then.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

} // namespace zelvik::test
