#pragma once
// .tar.gz archives built in memory with libarchive, entry by entry, for package tests (including
// entries a safe reader must refuse).
#include <string>
#include <vector>

namespace zelvik::test {

struct TarEntry {
  enum Kind { File, Dir, Symlink, Hardlink } kind = File;
  std::string path;
  std::string content; // file data, or the link target
  unsigned mode = 0644;
};

std::string make_tar_gz(const std::vector<TarEntry>& entries);

} // namespace zelvik::test
