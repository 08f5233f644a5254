/*
 * Gives tests a scratch folder tied to an object's lifetime, and binary whole-file reading and
 * writing.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace zelvik::test {

TempDir::TempDir(const std::string& prefix) {
#if defined(_WIN32)
  // No mkdtemp here: a random name, created only when nothing of that name exists.
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    auto p = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()));
    std::error_code ec;
    // False when the name is taken, so path_ stays empty and another name is tried.
    if (std::filesystem::create_directory(p, ec))
      path_ = p;
  }
  if (path_.empty())
    throw std::runtime_error("cannot create a temporary folder");
#else
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // Replaces the X characters in place, so tmpl holds the real name only afterwards.
  if (!::mkdtemp(tmpl.data()))
    throw std::runtime_error("cannot create a temporary folder");
  path_ = tmpl;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing on a failed removal.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

} // namespace zelvik::test
