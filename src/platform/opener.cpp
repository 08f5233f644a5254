#include "platform/opener.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zelvik::platform {

bool is_openable_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view rest = url.substr(colon + 1);
  bool ok_scheme = (scheme == "https" && rest.starts_with("//") && rest.size() > 2) ||
                   (scheme == "tg" && !rest.empty());
  if (!ok_scheme)
    return false;
  return std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

} // namespace zelvik::platform
