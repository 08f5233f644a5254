// The per-user Internet Settings proxy: ProxyEnable, ProxyServer and ProxyOverride under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings, followed by the two WinINet
// notifications so that running programs reload them. Switching on writes the server and the
// bypass list first and ProxyEnable last; switching off writes ProxyEnable first: a write failing
// half-way never leaves a proxy on at a server we did not set.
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

// One value write, seen by the probe first.
class Writer {
public:
  Writer(const Key& key, const ProxyWriteProbe& probe) : key_(key), probe_(probe) {}

  Status dword(const wchar_t* name, DWORD value) const {
    return set(name, REG_DWORD, &value, sizeof value);
  }
  Status text(const wchar_t* name, std::wstring_view value) const {
    std::wstring z(value);
    return set(name, REG_SZ, z.c_str(), DWORD((z.size() + 1) * sizeof(wchar_t)));
  }

private:
  Status set(const wchar_t* name, DWORD type, const void* data, DWORD size) const {
    std::string what = "write " + win32::narrow(name).value_or("value");
    if (probe_.before_write && !probe_.before_write(win32::narrow(name).value_or("")))
      return fail(win32::error_text(what.c_str(), ERROR_ACCESS_DENIED));
    LSTATUS rc = ::RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data), size);
    if (rc != ERROR_SUCCESS)
      return fail(win32::error_text(what.c_str(), DWORD(rc)));
    return {};
  }

  const Key& key_;
  const ProxyWriteProbe& probe_;
};

// The two notifications; their results are dropped, and only told to the probe.
void notify(const ProxyWriteProbe& probe) {
  BOOL changed = ::InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  BOOL refreshed = ::InternetSetOptionA(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  if (probe.notified) {
    probe.notified("INTERNET_OPTION_SETTINGS_CHANGED", changed != FALSE);
    probe.notified("INTERNET_OPTION_REFRESH", refreshed != FALSE);
  }
}

// The first failing write ends either operation (earlier values stay written).
Status switch_on(const ProxyWriteProbe& probe, std::uint16_t port) {
  ZV_TRY(auto key, open_settings(KEY_SET_VALUE));
  Writer w(key, probe);
  ZV_TRY_VOID(w.text(L"ProxyServer", L"127.0.0.1:" + std::to_wstring(port)));
  ZV_TRY_VOID(w.text(L"ProxyOverride", kBypass));
  ZV_TRY_VOID(w.dword(L"ProxyEnable", 1));
  notify(probe);
  return {};
}

Status switch_off(const ProxyWriteProbe& probe) {
  ZV_TRY(auto key, open_settings(KEY_SET_VALUE));
  Writer w(key, probe);
  ZV_TRY_VOID(w.dword(L"ProxyEnable", 0));
  ZV_TRY_VOID(w.text(L"ProxyServer", L"127.0.0.1:0"));
  ZV_TRY_VOID(w.text(L"ProxyOverride", kBypass));
  notify(probe);
  return {};
}

class InternetSettingsStore final : public SystemProxyStore {
public:
  explicit InternetSettingsStore(ProxyWriteProbe probe) : probe_(std::move(probe)) {}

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

  Status write_on(std::uint16_t port) override { return switch_on(probe_, port); }
  Status write_off() override { return switch_off(probe_); }

private:
  ProxyWriteProbe probe_;
};

} // namespace

// The keyfile backend exists for the GSettings store only; Windows always uses the registry.
std::shared_ptr<SystemProxyStore> make_system_proxy_store(std::optional<std::filesystem::path>,
                                                          ProxyWriteProbe probe) {
  return std::make_shared<InternetSettingsStore>(std::move(probe));
}

} // namespace zelvik::platform
