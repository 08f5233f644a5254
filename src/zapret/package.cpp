#include "zapret/package.h"

#include "net/http_client.h"
#include "util/sha256.h"

#include <fstream>

namespace zelvik::zapret {

namespace fs = std::filesystem;

bool verify_package(std::string_view bytes, const PackageSpec& spec) {
  return bytes.size() == spec.size && !spec.sha256_hex.empty() &&
         util::sha256_hex(bytes) == spec.sha256_hex;
}

std::optional<std::string> read_stored_copy(const fs::path& file, const PackageSpec& spec) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != spec.size || ec)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes(spec.size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != spec.size || in.peek() != EOF)
    return std::nullopt; // the file changed while it was read
  if (!verify_package(bytes, spec))
    return std::nullopt;
  return bytes;
}

Result<std::string> download_package(const PackageSpec& spec, const DownloadPolicy& policy) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + policy.total;
  std::string url = spec.url;
  for (int redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left <= std::chrono::milliseconds(0))
      return fail("time limit reached");
    net::RequestPolicy p;
    p.https_only = true; // the URL and every redirect target
    p.timeout = left;
    p.ca_file = policy.ca_file;
    p.ca_stores = policy.ca_stores;
    p.connect_to = policy.connect_to;
    p.max_body = spec.size;
    net::HttpRequest get;
    get.url = url;
    auto r = net::http_request(get, p);
    if (!r)
      return fail("request failed: " + r.error().detail);
    if (r->status >= 300 && r->status < 400 && r->redirect_url) {
      if (redirects >= policy.max_redirects)
        return fail("too many redirects");
      url = *r->redirect_url;
      continue;
    }
    if (r->status < 200 || r->status > 299)
      return fail("status " + std::to_string(r->status));
    if (!verify_package(r->body, spec))
      return fail("the package does not verify");
    return std::move(r->body);
  }
}

Result<PackageBytes> PackageCell::get(const std::function<Result<std::string>()>& obtain) {
  {
    std::lock_guard lk(m_);
    if (bytes_)
      return bytes_;
  }
  std::lock_guard init(init_);
  {
    std::lock_guard lk(m_);
    if (bytes_)
      return bytes_; // filled by the caller we waited for
  }
  ZV_TRY(std::string bytes, obtain());
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard lk(m_);
  bytes_ = shared;
  return shared;
}

bool PackageCell::filled() const {
  std::lock_guard lk(m_);
  return bytes_ != nullptr;
}

Result<PackageBytes> package_bytes(PackageCell& cell, const PackageSpec& spec,
                                   const std::optional<fs::path>& cache_dir,
                                   const std::function<Result<std::string>()>& download) {
  return cell.get([&]() -> Result<std::string> {
    if (cache_dir) {
      if (auto stored = read_stored_copy(*cache_dir / kStoredCopyName, spec))
        return std::move(*stored);
    }
    return download();
  });
}

} // namespace zelvik::zapret
