#include "devhost/logging_opener.h"

namespace zelvik::devhost {

Status LoggingOpener::open_url(std::string_view url) {
  if (!platform::is_openable_url(url))
    return fail("only https and tg links can be opened");
  std::fprintf(out_, "zelvik-devhost: open %.*s\n", static_cast<int>(url.size()), url.data());
  std::fflush(out_);
  return {};
}

} // namespace zelvik::devhost
