#pragma once
// Switching the system proxy on for the core's HTTP inbound and off again only while the setting
// is still ours. The marker `sysproxy.on` in the data folder holds the HTTP port we installed
// (decimal, no line end) and lets a later process repair a proxy left on by a crash.
//
// Another program's proxy is never overwritten: when a proxy is switched on, enabling refuses,
// even when the server value cannot be read.
#include "platform/system_proxy.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zelvik::proxy {

namespace fs = std::filesystem;

inline constexpr const char* kMarkerName = "sysproxy.on";
inline constexpr const char* kNoDataDir = "No application data directory";
inline constexpr const char* kOtherProxyOn = "Уже включён системный прокси другого приложения";

// The marker's port: surrounding white space trimmed, an optional leading '+', a u16.
std::optional<std::uint16_t> parse_marker(std::string_view text);

// True when the setting is on, its host is exactly 127.0.0.1 and its port equals the marker.
bool is_ours(const platform::ProxyServerSetting& s, std::optional<std::uint16_t> marker);

Status enable_system_proxy(const std::optional<fs::path>& data_dir,
                           platform::SystemProxyStore& store, std::uint16_t http_port);
Status restore_system_proxy(const std::optional<fs::path>& data_dir,
                            platform::SystemProxyStore& store);
// When the marker exists, restores (errors dropped); otherwise does nothing.
void restore_system_proxy_if_marked(const std::optional<fs::path>& data_dir,
                                    platform::SystemProxyStore& store);

} // namespace zelvik::proxy
