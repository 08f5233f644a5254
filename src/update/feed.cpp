/*
 * Reads the release feed's JSON into an optional Release and judges package URLs. parse_feed
 * checks the document, the offered version and the running version in that order, and looks for
 * the platform's package only when the two versions differ. It copies the url and signature as
 * text, without applying package_url_allowed or checking the signature itself.
 */
#include "update/feed.h"

#include "framework/json.h"
#include "net/url_parts.h"
#include "update/semver.h"

namespace zelvik::update {

Result<std::optional<Release>> parse_feed(std::string_view json_text, std::string_view platform_key,
                                          std::string_view running_version) {
  // The null callback and the false flag make bad syntax come back as a discarded value instead of
  // an exception.
  auto doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return fail("the feed is not a JSON object");
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string())
    return fail("the feed has no version");
  const auto& offered_text = version->get_ref<const std::string&>();
  auto offered = parse_semver(offered_text);
  if (!offered)
    return fail("the feed's version is not a semantic version");
  auto running = parse_semver(running_version);
  if (!running)
    return fail("the running version is not a semantic version");
  // Equal versions end here, so a feed lacking this platform is no error for a current client. An
  // older offer still counts as different: running 1.0.12 and offered 1.0.11 yields a Release.
  if (!versions_differ(*offered, *running))
    return std::optional<Release>{};
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return fail("the feed has no platforms");
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object())
    return fail("the feed has no package for this platform");
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string())
    return fail("the platform entry needs a url and a signature");
  Release r;
  r.version = offered_text;
  r.current_version = std::string(running_version);
  r.url = url->get<std::string>();
  r.signature = signature->get<std::string>();
  // Notes are optional: absent or not a string, they stay empty.
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string())
    r.notes = notes->get<std::string>();
  return std::optional<Release>(std::move(r));
}

bool package_url_allowed(std::string_view url) {
  // "No user" and "an empty user" are alike; a password of any length is refused.
  const auto parts = net::parse_absolute_url(url);
  return parts && parts->scheme == "https" && parts->user.empty() && !parts->has_password;
}

} // namespace zelvik::update
