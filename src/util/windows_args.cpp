#include "util/windows_args.h"

namespace zelvik::util {

void quote_windows_arg(std::u16string_view arg, std::u16string& out) {
  out += u'"';
  std::size_t backslashes = 0;
  for (char16_t unit : arg) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(unit == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    out += unit;
    backslashes = 0;
  }
  out.append(2 * backslashes, u'\\');
  out += u'"';
}

} // namespace zelvik::util
