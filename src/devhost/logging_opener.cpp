#include "devhost/logging_opener.h"

namespace zelvik::devhost {

Status LoggingOpener::open_url(std::string_view url) {
  if (!platform::is_openable_url(url))
    return fail("only https and tg links can be opened");
  // The query of a link may carry a secret (a tg://proxy link does): only what precedes it is
  // logged.
  auto shown = url.substr(0, url.find_first_of("?#"));
  std::fprintf(out_, "zelvik-devhost: open %.*s\n", static_cast<int>(shown.size()), shown.data());
  std::fflush(out_);
  return {};
}

} // namespace zelvik::devhost
