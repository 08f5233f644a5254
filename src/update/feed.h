#pragma once
// The release feed: one small JSON document at "/releases/latest.json" on the release host
// (docs/update-feed.md):
//
//   {"version": "1.0.12", "notes": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 minisig>"}}}
#include "update/release.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelvik::update {

// Answers the release for `platform_key` when the feed's version differs from `running_version`
// in any part, nothing when they are equal. A document that is not of this form, an invalid
// version on either side, or a feed without an entry for the platform is an error.
Result<std::optional<Release>> parse_feed(std::string_view json_text, std::string_view platform_key,
                                          std::string_view running_version);

// The scheme is exactly "https" and the URL carries neither a user name nor a password.
bool package_url_allowed(std::string_view url);

} // namespace zelvik::update
