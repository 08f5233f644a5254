#pragma once
// The feed check and the package download over HTTPS (libcurl through net::http_request): HTTPS
// only for every request and every redirect, the system's proxy or none named explicitly, the
// feed under its time limit, the package under a size cap and its Content-Length, verified with
// minisign before it is answered.
#include "net/http_client.h"
#include "update/updater_backend.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelvik::update {

// The largest package the client accepts.
inline constexpr std::size_t kMaxPackageBytes = 256u * 1024 * 1024;

struct ReleaseSource {
  std::vector<std::string> endpoints; // feed URLs, tried in order
  std::string pubkey;                 // Base64 minisign public-key file
  std::string platform_key = kPlatformKey;
  net::RequestPolicy policy;          // proxy, CA and test routing; HTTPS-only is forced
  std::size_t max_package = kMaxPackageBytes;
  std::size_t max_redirects = 10;
  std::size_t max_feed = 1024 * 1024;
};

Result<std::optional<Release>> check_feed(const ReleaseSource& source,
                                          const CheckSettings& settings);

Result<std::string> download_package(const ReleaseSource& source, const Release& release,
                                     const ChunkHook& on_chunk,
                                     const std::function<bool()>& keep_going);

} // namespace zelvik::update
