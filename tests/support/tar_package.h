#pragma once
// Archives made at test time with libarchive's writer: gzip-compressed tar in pax or GNU format,
// entries with raw path bytes (so that hostile names such as "a/../../x" can be written), links,
// folders and special files.
#include <string>
#include <vector>

namespace zelvik::test {

struct TarEntry {
  enum class Kind { File, Dir, Symlink, Hardlink, Fifo, CharDevice };
  std::string path; // raw bytes, written as given
  std::string content;
  Kind kind = Kind::File;
  unsigned mode = 0644;
  std::string link; // link target
};

inline TarEntry tar_file(std::string path, std::string content, unsigned mode = 0644) {
  return {std::move(path), std::move(content), TarEntry::Kind::File, mode, {}};
}
inline TarEntry tar_special(std::string path, TarEntry::Kind kind, std::string link = {}) {
  return {std::move(path), {}, kind, kind == TarEntry::Kind::Dir ? 0755u : 0644u, std::move(link)};
}

enum class TarFormat { Pax, Gnu };

std::string make_tar_gz(const std::vector<TarEntry>& entries, TarFormat format = TarFormat::Pax);

} // namespace zelvik::test
