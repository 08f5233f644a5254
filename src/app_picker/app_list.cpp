/*
 * Makes one pass over a process snapshot to filter names into a set, pairs each survivor with a
 * lower-case key, then sorts by key and returns the names in their original spelling. Nothing is
 * kept between calls.
 */
#include "app_picker/app_list.h"

#include "util/text.h"

#include <algorithm>
#include <set>
#include <unicode/ustring.h>

namespace zelvik::app_picker {

std::string unicode_lower(std::string_view utf8) {
  auto u16 = util::utf8_to_utf16_lossy(utf8);
  // Lower-casing can lengthen text (İ becomes two units), so 5 units get room for 19; the extra 4
  // keep the buffer non-empty for empty input.
  std::u16string out(u16.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const UChar*>(u16.data()),
                           static_cast<int32_t>(u16.size()), "", &status);
  if (U_FAILURE(status))
    return util::ascii_lower(utf8);
  out.resize(static_cast<std::size_t>(n));
  return util::utf16_to_utf8(out).value_or(util::ascii_lower(utf8));
}

Result<std::vector<std::string>> running_application_names(const platform::ProcessSnapshot& snap,
                                                           std::uint32_t own_pid) {
  if (!snap.complete)
    return fail("the process walk stopped before its end");
  std::set<std::string> names;
  for (const auto& e : snap.entries) {
    if (e.pid == own_pid || !e.valid_text)
      continue;
    if (!util::ascii_lower(e.name).ends_with(".exe"))
      continue;
    if (util::equal_ascii_fold(e.name, "zelvik-core.exe"))
      continue;
    if (e.name.find_first_of("/\\:") != std::string::npos)
      continue;
    names.insert(e.name);
  }
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const auto& n : names)
    keyed.emplace_back(unicode_lower(n), n);
  // The set yields names in byte order and the stable sort keeps that order for equal keys, so
  // App.exe stays ahead of app.exe.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& k : keyed)
    out.push_back(std::move(k.second));
  return out;
}

} // namespace zelvik::app_picker
