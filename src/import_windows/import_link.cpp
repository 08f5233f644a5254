#include "import_windows/import_link.h"

#include <algorithm>

namespace zelvik::import_windows {

std::string import_link_prefix(const fw::AppConfig& config) {
  return config.deep_link_scheme + "://add/https://" + config.subscription_host + "/";
}

bool is_import_link(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || text.size() > kMaxImportLinkBytes || !text.starts_with(prefix))
    return false;
  auto rest = text.substr(prefix.size());
  if (rest.starts_with("api/sub/"))
    rest.remove_prefix(8);
  if (rest.size() > 4 && rest.ends_with("/json"))
    rest.remove_suffix(5);
  auto token_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  };
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), token_char);
}

bool is_import_link(std::string_view text, const fw::AppConfig& config) {
  return is_import_link(text, import_link_prefix(config));
}

} // namespace zelvik::import_windows
