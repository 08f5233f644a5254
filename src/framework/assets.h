#pragma once
// The page, embedded in the program as gzip-compressed files (generated at build time from the
// page build), served by the web view's custom scheme and by the dev host.
#include "util/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelvik::fw {

struct EmbeddedAsset {
  std::string_view path; // relative to the page root, e.g. "index.html", "assets/index-abc.js"
  std::string_view mime; // e.g. "text/html; charset=utf-8"
  std::span<const std::uint8_t> gzip;
};

// Every embedded file (generated; linked from one assets library per profile).
std::span<const EmbeddedAsset> embedded_assets();

// The asset for a request path ("/" and "" mean index.html; a leading "/" and a query or fragment
// are ignored). Null when there is none: paths never reach the file system.
const EmbeddedAsset* find_asset(std::string_view request_path);

// The inflated bytes of an asset.
Result<std::string> inflate_asset(const EmbeddedAsset& asset);

} // namespace zelvik::fw
