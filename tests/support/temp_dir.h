#pragma once
#include <filesystem>
#include <string>

namespace zelvik::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  explicit TempDir(const std::string& prefix = "zelvik-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

} // namespace zelvik::test
