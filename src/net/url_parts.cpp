#include "net/url_parts.h"

#include "util/text.h"

#include <curl/curl.h>
#include <memory>

namespace zelvik::net {

std::optional<UrlParts> parse_absolute_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || url.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart p, unsigned flags = 0) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(u.get(), p, &v, flags) != CURLUE_OK || !v)
      return std::nullopt;
    std::string s(v);
    curl_free(v);
    return s;
  };
  UrlParts out;
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host)
    return std::nullopt;
  out.scheme = util::ascii_lower(*scheme);
  out.host = util::ascii_lower(*host);
  if (auto p = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT))
    out.port = std::stoi(*p);
  if (auto p = part(CURLUPART_PORT, CURLU_DEFAULT_PORT))
    out.effective_port = std::stoi(*p);
  auto user = part(CURLUPART_USER);
  out.has_user = user.has_value();
  out.user = user.value_or("");
  out.has_password = part(CURLUPART_PASSWORD).has_value();
  out.path = part(CURLUPART_PATH).value_or("/");
  if (curl_url_set(u.get(), CURLUPART_HOST, out.host.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto whole = part(CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!whole)
    return std::nullopt;
  out.normalised = *whole;
  return out;
}

} // namespace zelvik::net
