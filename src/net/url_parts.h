#pragma once
// Absolute URLs read with libcurl's URL parser (dot segments resolved, default ports known). No
// default scheme is assumed, so a relative reference does not parse.
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::net {

struct UrlParts {
  std::string scheme;      // lower case
  std::string host;        // ASCII-lower-cased by us
  std::optional<int> port; // as written, nothing when absent or the scheme's default
  int effective_port = 0;  // the written port or the scheme's default
  bool has_user = false, has_password = false; // present, even when empty
  std::string user;                             // as written; empty when absent
  std::string path;
  std::string normalised; // the whole URL with the lower-case host and no default port
};

std::optional<UrlParts> parse_absolute_url(std::string_view url);

} // namespace zelvik::net
