#include "proxy/system_proxy.h"

#include "util/atomic_file.h"
#include "util/private_dirs.h"
#include "util/secure_buffer.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelvik::proxy {

namespace {

std::optional<fs::path> marker_path(const std::optional<fs::path>& data_dir) {
  if (!data_dir)
    return std::nullopt;
  return *data_dir / kMarkerName;
}

std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  return s.str();
}

} // namespace

std::optional<std::uint16_t> parse_marker(std::string_view text) {
  auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!text.empty() && ws(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && ws(text.back()))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint16_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size())
    return std::nullopt;
  return v;
}

bool is_ours(const platform::ProxyServerSetting& s, std::optional<std::uint16_t> marker) {
  return s.enabled && s.host == "127.0.0.1" && marker && *marker == s.port;
}

Status enable_system_proxy(const std::optional<fs::path>& data_dir,
                           platform::SystemProxyStore& store, std::uint16_t http_port) {
  auto marker = marker_path(data_dir);
  if (!marker)
    return fail(kNoDataDir);
  // Only "is some proxy on" decides: a server value we cannot parse may still be another
  // program's live proxy, and overwriting it would later switch that proxy off.
  auto on = store.read_enabled();
  if (on && *on)
    return fail(kOtherProxyOn);
  ZV_TRY_VOID(util::create_private_dirs(marker->parent_path()));
  ZV_TRY_VOID(util::write_file_replacing(*marker, util::as_bytes(std::to_string(http_port))));
  if (auto w = store.write_on(http_port); !w) {
    (void)restore_system_proxy(data_dir, store);
    return w;
  }
  return {};
}

Status restore_system_proxy(const std::optional<fs::path>& data_dir,
                            platform::SystemProxyStore& store) {
  auto marker = marker_path(data_dir);
  if (!marker)
    return {};
  auto text = read_text(*marker);
  if (!text)
    return {};
  auto port = parse_marker(*text);
  auto current = store.read();
  if (current && current->enabled && is_ours(*current, port))
    ZV_TRY_VOID(store.write_off()); // a failed switch-off keeps the marker for a later repair
  std::error_code ec;
  fs::remove(*marker, ec);
  return {};
}

void restore_system_proxy_if_marked(const std::optional<fs::path>& data_dir,
                                    platform::SystemProxyStore& store) {
  auto marker = marker_path(data_dir);
  std::error_code ec;
  if (marker && fs::exists(*marker, ec))
    (void)restore_system_proxy(data_dir, store);
}

} // namespace zelvik::proxy
