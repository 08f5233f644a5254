#pragma once
// The Zapret package: one fixed release archive, obtained once per process run (from a stored copy
// in the cache folder when one is there and verifies, else over HTTPS), checked by exact size and
// SHA-256 before anything uses it, and kept in memory. Nothing here writes the stored copy.
#include "net/ca_store.h"
#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::zapret {

inline constexpr std::string_view kTopFolder = "zapret-discord-youtube-2.0.0";
inline constexpr std::string_view kStoredCopyName = "zapret-2.0.0.tar.gz";

// What the archive must be. The program fills it from the build settings; tests give their own.
struct PackageSpec {
  std::string url;        // https
  std::size_t size = 0;   // exact byte count
  std::string sha256_hex; // 64 lower-case hex digits
};

bool verify_package(std::string_view bytes, const PackageSpec& spec);

// The stored copy, when the file has exactly the expected size (checked before reading) and its
// bytes verify; nothing otherwise.
std::optional<std::string> read_stored_copy(const std::filesystem::path& file,
                                            const PackageSpec& spec);

struct DownloadPolicy {
  std::string ca_file;                       // empty: the system's roots
  std::chrono::milliseconds total{14000};    // the whole exchange, redirects included
  int max_redirects = 10;
  std::vector<std::string> connect_to{}; // tests and the dev host: RequestPolicy::connect_to
  std::shared_ptr<net::CaStores> ca_stores{}; // RequestPolicy::ca_stores
};

// GET over HTTPS only (redirect targets too), the body refused as soon as it would pass the
// expected size, a status outside 200-299 refused, then verified.
Result<std::string> download_package(const PackageSpec& spec, const DownloadPolicy& policy);

using PackageBytes = std::shared_ptr<const std::string>;

// The process's verified archive: empty until the first success, then never emptied. One
// initialiser at a time; a caller that waited uses what the first one stored, or tries itself
// when the first one failed.
class PackageCell {
public:
  Result<PackageBytes> get(const std::function<Result<std::string>()>& obtain);
  bool filled() const;

private:
  std::mutex init_;
  mutable std::mutex m_;
  PackageBytes bytes_;
};

// How a start obtains the package: the cell, else the stored copy in `cache_dir`, else `download`.
Result<PackageBytes> package_bytes(PackageCell& cell, const PackageSpec& spec,
                                   const std::optional<std::filesystem::path>& cache_dir,
                                   const std::function<Result<std::string>()>& download);

} // namespace zelvik::zapret
