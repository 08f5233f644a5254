#include "framework/assets.h"

#include <zlib.h>

namespace zelvik::fw {

const EmbeddedAsset* find_asset(std::string_view request_path) {
  std::string_view p = request_path;
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos)
    p = p.substr(0, cut);
  if (!p.empty() && p.front() == '/')
    p.remove_prefix(1);
  if (p.empty())
    p = "index.html";
  // An exact match against the packed names: nothing is resolved, so "..", "//" or an absolute
  // path simply match no entry.
  for (const EmbeddedAsset& a : embedded_assets())
    if (!a.path.empty() && a.path == p)
      return &a;
  return nullptr;
}

Result<std::string> inflate_asset(const EmbeddedAsset& asset) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK)
    return fail("cannot start inflating " + std::string(asset.path));
  z.next_in = const_cast<Bytef*>(asset.gzip.data());
  z.avail_in = static_cast<uInt>(asset.gzip.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return fail("damaged embedded asset " + std::string(asset.path));
    }
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return fail("truncated embedded asset " + std::string(asset.path));
    }
  }
  inflateEnd(&z);
  return out;
}

} // namespace zelvik::fw
