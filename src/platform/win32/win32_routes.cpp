// Route lookups through IP Helper: an interface alias to its index via its LUID, and the best
// interface toward an address (GetBestInterface for IPv4, GetBestInterfaceEx for IPv6). Only
// lookups; nothing is sent.
#include "platform/routes.h"
#include "platform/win32/win32_text.h"

// Winsock before the IP Helper headers.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <cstring>

namespace zelvik::platform {
namespace {

class IpHelperRouteQuery final : public RouteQuery {
public:
  std::optional<std::uint32_t> interface_index(const std::string& name) override {
    auto alias = win32::wide(name);
    if (!alias || alias->empty() || alias->find(L'\0') != std::wstring::npos)
      return std::nullopt;
    NET_LUID luid{};
    if (::ConvertInterfaceAliasToLuid(alias->c_str(), &luid) != NO_ERROR)
      return std::nullopt;
    NET_IFINDEX index = 0;
    if (::ConvertInterfaceLuidToIndex(&luid, &index) != NO_ERROR)
      return std::nullopt;
    return std::uint32_t(index);
  }

  std::optional<std::uint32_t> best_interface_index(const IpAddress& dest) override {
    DWORD index = 0;
    if (!dest.v6) {
      IPAddr addr = 0; // network byte order: the address bytes as they are
      std::memcpy(&addr, dest.bytes.data(), 4);
      if (::GetBestInterface(addr, &index) != NO_ERROR)
        return std::nullopt;
      return std::uint32_t(index);
    }
    SOCKADDR_IN6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = 0;
    sa.sin6_flowinfo = 0;
    sa.sin6_scope_id = 0;
    std::memcpy(&sa.sin6_addr, dest.bytes.data(), 16);
    if (::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&sa), &index) != NO_ERROR)
      return std::nullopt;
    return std::uint32_t(index);
  }
};

} // namespace

std::shared_ptr<RouteQuery> make_system_route_query() {
  return std::make_shared<IpHelperRouteQuery>();
}

// The Wintun library beside the running executable.
bool tun_device_present() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0)
      return false;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768)
      return false;
    path.resize(path.size() * 2);
  }
  auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos)
    return false;
  path.resize(slash + 1);
  path += L"wintun.dll";
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace zelvik::platform
