#include "framework/app_uri.h"

#include <algorithm>
#include <cctype>

namespace zelvik::fw {

std::string app_uri(std::string_view path) {
  if (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(path);
}

bool is_app_uri(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() &&
         uri[kAppOrigin.size()] == '/';
}

bool is_external_link(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "tg";
}

} // namespace zelvik::fw
