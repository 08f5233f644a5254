// The per-user Internet Settings proxy: ProxyEnable, ProxyServer and ProxyOverride under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings, written in that order and
// followed by the two WinINet notifications so that running programs reload them.
#include "platform/ip_address.h"
#include "platform/system_proxy.h"
#include "platform/win32/win32_shell_util.h"

#include <string_view>
#include <windows.h>
#include <wininet.h>

namespace zelvik::platform {
namespace {

constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr std::wstring_view kBypass =
    L"localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;"
    L"172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;"
    L"192.168.*;<local>";

using Key = win32::RegistryKey;

Result<Key> open_settings(REGSAM access) {
  Key k;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, access, k.out());
  if (rc != ERROR_SUCCESS)
    return fail(win32::error_text("open Internet Settings", DWORD(rc)));
  return k;
}

// On when exactly 1; missing, or not four bytes long, is a failure.
Result<bool> read_enable(const Key& key) {
  DWORD value = 0, size = sizeof value, type = 0;
  LSTATUS rc = ::RegQueryValueExW(key.get(), L"ProxyEnable", nullptr, &type,
                                  reinterpret_cast<BYTE*>(&value), &size);
  if (rc != ERROR_SUCCESS)
    return fail(win32::error_text("read ProxyEnable", DWORD(rc)));
  if (size != sizeof value)
    return fail("ProxyEnable is not four bytes long");
  return value == 1;
}

Result<std::wstring> read_string(const Key& key, const wchar_t* name) {
  auto text = win32::read_registry_text(key.get(), name);
  if (text)
    return *text;
  if (text.error() == ERROR_UNSUPPORTED_TYPE)
    return fail("proxy server value is not text");
  return fail(win32::error_text("read proxy server", DWORD(text.error())));
}

// An IP socket address: "a.b.c.d:port" or "[v6]:port", the port decimal digits only.
Result<ProxyServerSetting> parse_server(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return fail("proxy server has no port");
  std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed)
    host = host.substr(1, host.size() - 2);
  auto ip = IpAddress::parse(host);
  if (!ip || ip->v6 != bracketed)
    return fail("proxy server is not an IP address and port");
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos)
    return fail("proxy server port is not a number");
  unsigned value = 0;
  for (char c : port)
    value = value * 10 + unsigned(c - '0');
  if (value > 65535)
    return fail("proxy server port is out of range");
  ProxyServerSetting s;
  s.host = ip->text();
  s.port = std::uint16_t(value);
  return s;
}

Status set_dword(const Key& key, const wchar_t* name, DWORD value) {
  LSTATUS rc = ::RegSetValueExW(key.get(), name, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (rc != ERROR_SUCCESS)
    return fail(win32::error_text("write ProxyEnable", DWORD(rc)));
  return {};
}

Status set_string(const Key& key, const wchar_t* name, std::wstring_view value) {
  std::wstring z(value);
  LSTATUS rc =
      ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(z.c_str()),
                       DWORD((z.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS)
    return fail(win32::error_text("write proxy setting", DWORD(rc)));
  return {};
}

// The three values in order; the first failing write ends it (earlier ones stay written). After
// all three, the notifications, whose results are dropped.
Status write_setting(bool enable, std::uint16_t port) {
  ZV_TRY(auto key, open_settings(KEY_SET_VALUE));
  ZV_TRY_VOID(set_dword(key, L"ProxyEnable", enable ? 1 : 0));
  ZV_TRY_VOID(set_string(key, L"ProxyServer", L"127.0.0.1:" + std::to_wstring(port)));
  ZV_TRY_VOID(set_string(key, L"ProxyOverride", kBypass));
  ::InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  ::InternetSetOptionA(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  return {};
}

class InternetSettingsStore final : public SystemProxyStore {
public:
  Result<bool> read_enabled() override {
    ZV_TRY(auto key, open_settings(KEY_READ));
    return read_enable(key);
  }

  Result<ProxyServerSetting> read() override {
    ZV_TRY(auto key, open_settings(KEY_READ));
    ZV_TRY(bool enabled, read_enable(key));
    ZV_TRY(auto server, read_string(key, L"ProxyServer"));
    auto text = win32::narrow(server);
    if (!text)
      return fail("proxy server is not valid text");
    ZV_TRY(auto setting, parse_server(*text));
    setting.enabled = enabled;
    return setting;
  }

  Status write_on(std::uint16_t port) override { return write_setting(true, port); }
  Status write_off() override { return write_setting(false, 0); }
};

} // namespace

// The keyfile backend exists for the GSettings store only; Windows always uses the registry.
std::shared_ptr<SystemProxyStore> make_system_proxy_store(std::optional<std::filesystem::path>) {
  return std::make_shared<InternetSettingsStore>();
}

} // namespace zelvik::platform
