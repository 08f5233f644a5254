/*
 * Checks a picked path as text, resolves it, and checks the result again before returning it with
 * forward slashes. The file system is reached only through the PathQueries callbacks, which
 * system_path_queries fills from std::filesystem.
 */
#include "app_picker/chosen_path.h"

#include "util/utf8.h"

#include <algorithm>
#include <filesystem>

namespace zelvik::app_picker {

namespace {

bool ends_with_exe(std::string_view s) {
  if (s.size() < 4)
    return false;
  std::string tail(s.substr(s.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return tail == ".exe";
}

} // namespace

Result<std::string> finish_chosen_path(std::string_view picked, const PathQueries& q) {
  if (!util::is_valid_utf8(picked))
    return fail("the picked path is not valid text");
  std::string path(picked);
  if (!ends_with_exe(path) || !q.is_existing_file(path))
    return fail("not an existing .exe file");
  // Resolving can lead to a different name, as when a link called a.exe points at b.txt, so the
  // extension is tested again below.
  ZV_TRY(auto final_path, q.final_path(path));
  if (!util::is_valid_utf8(final_path))
    return fail("the final path is not valid text");
  std::string_view rest = final_path;
  // \\?\C:\a.exe becomes C:\a.exe, while \\?\UNC\host\a.exe leaves UNC\host\a.exe, whose second
  // character is no colon and fails the next check.
  if (rest.starts_with("\\\\?\\"))
    rest.remove_prefix(4);
  if (rest.size() < 2 || rest[1] != ':')
    return fail("not a drive-letter path");
  if (!ends_with_exe(rest))
    return fail("the final path is not an .exe file");
  std::string out(rest);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

PathQueries system_path_queries() {
  PathQueries q;
  q.is_existing_file = [](const std::string& p) {
    std::error_code ec;
    auto st = std::filesystem::status(p, ec);
    // A directory named x.exe is refused, and a failed status query counts as no file.
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
  };
  q.final_path = [](const std::string& p) -> Result<std::string> {
    std::error_code ec;
    auto c = std::filesystem::canonical(p, ec);
    if (ec)
      return fail(ec.message());
    return c.string();
  };
  return q;
}

} // namespace zelvik::app_picker
